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
# shellcheck source-path=SCRIPTDIR source=lib/demo.sh
source "$repo_root/scripts/lib/demo.sh"
demo_read_options "$@"

"$repo_root/scripts/setup.sh" "${setup_args[@]}"

client="$build_dir/Vantle.app/Contents/MacOS/vantle"
server="$build_dir/tools/demo-channel-server/demo-channel-server"
demo_require_built "$client" "$server"

demo_home="$(mktemp -d "${TMPDIR:-/tmp}/vantle-demo.XXXXXXXX")"
server_pid=""
cleanup() {
    demo_stop_server
    demo_remove_home
}
trap cleanup EXIT

demo_start_server "demo channel server" "$server" \
    --fixture "$repo_root/resources/demo/channels.plist" \
    --pages "$repo_root/resources/demo/pages" --port 0

loader="$demo_home/print-launchctl"
cat >"$loader" <<'LOADER'
#!/bin/sh
echo "vantle-launchctl (demo, nothing loaded): $*"
LOADER
chmod +x "$loader"

demo_sandbox_env

echo "Demo channel server: http://127.0.0.1:$port"
echo "Demo home folder:    $demo_home"
echo "Starting $client"
demo_run vantle env HOME="$demo_home" XDG_DATA_HOME="$demo_home/share" \
    XDG_CONFIG_HOME="$demo_home/config" XDG_CACHE_HOME="$demo_home/cache" \
    VANTLE_CHANNEL_SERVER="http://127.0.0.1:$port" VANTLE_LAUNCHCTL="$loader" \
    ${VANTLE_DEMO_PLATFORM:+QT_QPA_PLATFORM="$VANTLE_DEMO_PLATFORM"} "${sandbox_env[@]}" \
    "$client" "$repo_root/resources/demo/demo.vantlerec"
