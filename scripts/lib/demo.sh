# shellcheck shell=bash disable=SC2034,SC2154
# What scripts/run-demo.sh and scripts/run-navigator-demo.sh share; sourced by them after they
# set repo_root. The variables these functions read and set are the script's own. Messages
# start with the running script's name.

demo_script="$(basename "$0")"

# demo_read_options "$@": --keep sets keep=1; every other word goes on to scripts/setup.sh in
# setup_args, and --build-dir DIR (or --build-dir=DIR) also sets build_dir (default build/),
# made absolute against the repository.
demo_read_options() {
    build_dir="$repo_root/build"
    keep=0
    setup_args=()
    while (($# > 0)); do
        case "$1" in
        --keep) keep=1; shift ;;
        --build-dir) build_dir="${2:?--build-dir needs a folder}"; setup_args+=("$1" "$2"); shift 2 ;;
        --build-dir=*) build_dir="${1#*=}"; setup_args+=("$1"); shift ;;
        *) setup_args+=("$1"); shift ;;
        esac
    done
    [[ "$build_dir" = /* ]] || build_dir="$repo_root/$build_dir"
}

# demo_require_built PROGRAM...: ends the script when one of the programs was not built.
demo_require_built() {
    local program
    for program in "$@"; do
        if [[ ! -x "$program" ]]; then
            echo "$demo_script: $program was not built" >&2
            exit 1
        fi
    done
}

# demo_start_server WHAT COMMAND...: starts a demo server in the background with its output in
# $demo_home/server.out. The server picks a free port and prints it on its first line; sets
# server_pid and port, or ends the script (saying WHAT did not start) when no port comes.
demo_start_server() {
    local what="$1"
    shift
    "$@" >"$demo_home/server.out" 2>&1 &
    server_pid=$!
    port=""
    for _ in $(seq 1 100); do
        port="$(sed -nE 's/^listening on 127\.0\.0\.1:([0-9]+)$/\1/p' "$demo_home/server.out")"
        [[ -n "$port" ]] && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -z "$port" ]]; then
        echo "$demo_script: the $what did not start:" >&2
        cat "$demo_home/server.out" >&2
        exit 1
    fi
}

# demo_stop_server: for the script's cleanup; stops the server demo_start_server started.
demo_stop_server() {
    if [[ -n "${server_pid:-}" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
}

# demo_remove_home: for the script's cleanup; removes $demo_home, or with --keep says where it is.
demo_remove_home() {
    if ((keep)); then
        echo "$demo_script: the demo's folder is kept at $demo_home"
    else
        rm -rf "$demo_home"
    fi
}

# demo_sandbox_env: sets sandbox_env, the environment that turns Chromium's sandbox off when the
# script runs as root: inside Qt WebEngine, Chromium refuses to run as root with it on.
demo_sandbox_env() {
    sandbox_env=()
    if [[ "$(id -u)" -eq 0 && -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]]; then
        echo "$demo_script: running as root, so the web view's sandbox is turned off for this run"
        sandbox_env=(QTWEBENGINE_DISABLE_SANDBOX=1)
    fi
}

# demo_run NAME COMMAND...: runs the demo's program and ends the script with its exit status.
demo_run() {
    local name="$1" status=0
    shift
    "$@" || status=$?
    echo "$name exited with status $status"
    exit "$status"
}
