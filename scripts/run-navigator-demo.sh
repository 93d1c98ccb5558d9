#!/usr/bin/env bash
# Builds the suite (through scripts/setup.sh), starts the demo update-information server on
# 127.0.0.1 and a private CUPS scheduler with one demo printer queue of the maker, and runs the
# Fetchwell navigator against them on a fresh copy of the demo system root, with a fresh home
# folder. The window lists the software the demo server offers for the demo printer; Install
# downloads it and installs it into that copy.
#
#   scripts/run-navigator-demo.sh [--keep] [SETUP-OPTIONS...]
#
#   --keep   keep the demo's folder (home, scheduler state, server log) afterwards
#
# Nothing outside the demo's own folder and the build tree is touched: the scheduler has its
# own folders and a free loopback port, and the navigator's system paths (the download folder
# and the install folders among them) lie under the demo's copy of the demo root.
# FETCHWELL_DEMO_PLATFORM sets QT_QPA_PLATFORM for the navigator (e.g. "offscreen"); without a
# display, run the script under `xvfb-run -a`.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=lib/demo.sh
source "$repo_root/scripts/lib/demo.sh"
demo_read_options "$@"

"$repo_root/scripts/setup.sh" "${setup_args[@]}"

navigator="$build_dir/Fetchwell.app/Contents/MacOS/fetchwell"
server="$build_dir/tools/demo-update-server/demo-update-server"
demo_root="$build_dir/demo-root"
ppd="$repo_root/resources/demo/printers/KavroInklineD100.ppd"
demo_require_built "$navigator" "$server"
for needed in "$demo_root" "$ppd" "$build_dir/demo/updates"; do
    if [[ ! -e "$needed" ]]; then
        echo "run-navigator-demo.sh: $needed is missing" >&2
        exit 1
    fi
done

demo_home="$(mktemp -d "${TMPDIR:-/tmp}/fetchwell-demo.XXXXXXXX")"
server_pid=""
cups_started=0
cleanup() {
    demo_stop_server
    if ((cups_started)); then
        "$repo_root/scripts/private-cupsd.sh" stop "$demo_home/cups" >/dev/null 2>&1 || true
    fi
    demo_remove_home
}
trap cleanup EXIT

demo_start_server "demo update server" "$server" --root "$build_dir/demo/updates" --port 0 \
    --request-log "$demo_home/requests.log"

# A private scheduler with the demo printer's queue.
mkdir -p "$demo_home/cups"
cups_line="$("$repo_root/scripts/private-cupsd.sh" start "$demo_home/cups")" || {
    echo "run-navigator-demo.sh: the private CUPS scheduler did not start" >&2
    exit 1
}
cups_started=1
cups_server="$(sed -nE 's/^CUPS_SERVER=(.+)$/\1/p' <<<"$cups_line" | tail -n 1)"
if [[ -z "$cups_server" ]]; then
    echo "run-navigator-demo.sh: the private CUPS scheduler named no address: $cups_line" >&2
    exit 1
fi
"$repo_root/scripts/private-cupsd.sh" add-queue "$demo_home/cups" Inkline_D100 "$ppd" >/dev/null

# The terms sheet's web view.
demo_sandbox_env

# Each run installs into a copy of its own, so the next run starts from the demo system again.
run_root="$demo_home/root"
cp -a "$demo_root" "$run_root"

echo "Demo update server: http://127.0.0.1:$port (requests in $demo_home/requests.log)"
echo "Private CUPS:       $cups_server (queue Inkline_D100)"
echo "Demo system root:   $run_root (a copy of $demo_root; Install puts the packages there)"
echo "Demo home folder:   $demo_home"
mkdir -p "$demo_home/home"
echo "Starting $navigator"
demo_run fetchwell env HOME="$demo_home/home" XDG_DATA_HOME="$demo_home/home/share" \
    XDG_CONFIG_HOME="$demo_home/home/config" XDG_CACHE_HOME="$demo_home/home/cache" \
    SUITE_ROOT="$run_root" FETCHWELL_UPDATE_SERVER="http://127.0.0.1:$port" \
    CUPS_SERVER="$cups_server" \
    DEMO_INFO_COUNTRY="${DEMO_INFO_COUNTRY:-US}" DEMO_INFO_LANGUAGE="${DEMO_INFO_LANGUAGE:-en}" \
    ${FETCHWELL_DEMO_PLATFORM:+QT_QPA_PLATFORM="$FETCHWELL_DEMO_PLATFORM"} "${sandbox_env[@]}" \
    "$navigator"
