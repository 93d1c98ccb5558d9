#!/usr/bin/env bash
# Builds the suite (through scripts/setup.sh), starts the demo channel server on 127.0.0.1 and
# runs the Vantle client against it with a fresh support folder, so that a first start shows
# the terms of use and, once accepted, the demo channels. The client opens the bundled demo
# registration record (resources/demo/demo.vantlerec), which makes the Demo channel visible.
#
#   scripts/run-demo.sh [--keep] [SETUP-OPTIONS...]
#
#   --keep   keep the demo's home folder (store, preferences, launch-agent file) afterwards
#
# The client's launch agent is written into the demo's own folder and handed to a loader that
# only prints what it was asked, so the demo never touches your user timers.
# VANTLE_DEMO_PLATFORM sets QT_QPA_PLATFORM for the client (e.g. "offscreen").
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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

"$repo_root/scripts/setup.sh" "${setup_args[@]}"

client="$build_dir/Vantle.app/Contents/MacOS/vantle"
server="$build_dir/tools/demo-channel-server/demo-channel-server"
for program in "$client" "$server"; do
    if [[ ! -x "$program" ]]; then
        echo "run-demo.sh: $program was not built" >&2
        exit 1
    fi
done

demo_home="$(mktemp -d "${TMPDIR:-/tmp}/vantle-demo.XXXXXXXX")"
server_pid=""
cleanup() {
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    if ((keep)); then
        echo "run-demo.sh: the demo's folder is kept at $demo_home"
    else
        rm -rf "$demo_home"
    fi
}
trap cleanup EXIT

# The server picks a free port and prints it on its first line.
"$server" --fixture "$repo_root/resources/demo/channels.plist" \
    --pages "$repo_root/resources/demo/pages" --port 0 >"$demo_home/server.out" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 1 100); do
    port="$(sed -nE 's/^listening on 127\.0\.0\.1:([0-9]+)$/\1/p' "$demo_home/server.out")"
    [[ -n "$port" ]] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -z "$port" ]]; then
    echo "run-demo.sh: the demo channel server did not start:" >&2
    cat "$demo_home/server.out" >&2
    exit 1
fi

loader="$demo_home/print-launchctl"
cat >"$loader" <<'LOADER'
#!/bin/sh
echo "vantle-launchctl (demo, nothing loaded): $*"
LOADER
chmod +x "$loader"

# Chromium, inside Qt WebEngine, refuses to run as root with its sandbox on.
sandbox_env=()
if [[ "$(id -u)" -eq 0 && -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]]; then
    echo "run-demo.sh: running as root, so the web view's sandbox is turned off for this run"
    sandbox_env=(QTWEBENGINE_DISABLE_SANDBOX=1)
fi

echo "Demo channel server: http://127.0.0.1:$port"
echo "Demo home folder:    $demo_home"
echo "Starting $client"
status=0
env HOME="$demo_home" XDG_DATA_HOME="$demo_home/share" XDG_CONFIG_HOME="$demo_home/config" \
    XDG_CACHE_HOME="$demo_home/cache" \
    VANTLE_CHANNEL_SERVER="http://127.0.0.1:$port" VANTLE_LAUNCHCTL="$loader" \
    ${VANTLE_DEMO_PLATFORM:+QT_QPA_PLATFORM="$VANTLE_DEMO_PLATFORM"} "${sandbox_env[@]}" \
    "$client" "$repo_root/resources/demo/demo.vantlerec" || status=$?
echo "vantle exited with status $status"
exit "$status"
