#!/usr/bin/env bash
# A private CUPS scheduler for tests and demos: cupsd on a free loopback port with every folder,
# log and configuration file under one state folder. The system's CUPS configuration, spool and
# sockets are never touched. Works as root (the scheduler then runs its helpers as "lp") and as
# a normal user.
#
#   scripts/private-cupsd.sh start STATE_DIR
#       starts cupsd, waits until it answers and prints "CUPS_SERVER=127.0.0.1:PORT"
#   scripts/private-cupsd.sh add-queue STATE_DIR QUEUE PPD [DEVICE_URI]
#       adds an enabled queue with lpadmin from a PPD file (device URI default file:///dev/null)
#   scripts/private-cupsd.sh server STATE_DIR
#       prints "CUPS_SERVER=127.0.0.1:PORT" of the running scheduler
#   scripts/private-cupsd.sh stop STATE_DIR
#       stops the scheduler started in STATE_DIR (the folder itself is left in place)
#
# Programs reach the scheduler through the CUPS_SERVER environment variable.
set -euo pipefail

usage() {
    sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
}

fail() {
    echo "private-cupsd.sh: $*" >&2
    exit 1
}

find_program() {
    local name="$1" folder
    if command -v "$name" >/dev/null 2>&1; then
        command -v "$name"
        return 0
    fi
    for folder in /usr/sbin /sbin /usr/local/sbin; do
        if [[ -x "$folder/$name" ]]; then
            echo "$folder/$name"
            return 0
        fi
    done
    return 1
}

# The scheduler's process id when the one recorded in the state folder still runs.
running_pid() {
    local state="$1" pid
    [[ -f "$state/cupsd.pid" ]] || return 1
    pid="$(<"$state/cupsd.pid")"
    [[ "$pid" =~ ^[0-9]+$ ]] || return 1
    [[ -r "/proc/$pid/comm" && "$(<"/proc/$pid/comm")" == "cupsd" ]] || return 1
    alive "$pid" || return 1
    echo "$pid"
}

# True while the process runs (a finished one that its parent has not reaped yet counts as
# gone: the scheduler outlives the script that started it, so init reaps it).
alive() {
    local pid="$1" stat
    stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || return 1
    stat="${stat##*) }"
    [[ "${stat%% *}" != "Z" ]]
}

port_in_use() {
    local port="$1"
    command -v ss >/dev/null 2>&1 || return 1
    [[ -n "$(ss -Htln "sport = :$port" 2>/dev/null)" ]]
}

write_configuration() {
    local state="$1" port="$2" user group system_group
    if [[ "$(id -u)" -eq 0 ]]; then
        # cupsd refuses to run its helpers as root.
        getent passwd lp >/dev/null || fail "no 'lp' account for the scheduler's helpers"
        user=lp
        group="$(id -gn lp)"
        system_group=root
    else
        user="$(id -un)"
        group="$(id -gn)"
        system_group="$group"
    fi

    mkdir -p "$state/etc/ppd" "$state/etc/ssl" "$state/spool/tmp" "$state/cache" \
        "$state/state" "$state/log"
    cat >"$state/etc/cups-files.conf" <<EOF
FileDevice Yes
User $user
Group $group
SystemGroup $system_group
ServerRoot $state/etc
ServerKeychain $state/etc/ssl
StateDir $state/state
CacheDir $state/cache
RequestRoot $state/spool
TempDir $state/spool/tmp
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
ServerBin /usr/lib/cups
Printcap $state/printcap
AccessLog $state/log/access_log
ErrorLog $state/log/error_log
PageLog $state/log/page_log
EOF
    # Loopback only, nothing shared or browsed, and every operation allowed without
    # authentication: only this machine's own processes can reach the port.
    cat >"$state/etc/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
ServerName 127.0.0.1
LogLevel info
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
}

start() {
    local state="$1" cupsd lpstat attempt port pid tries
    [[ -d "$state" ]] || mkdir -p "$state"
    state="$(cd "$state" && pwd)"
    if pid="$(running_pid "$state")"; then
        fail "a scheduler already runs for $state (process $pid)"
    fi
    cupsd="$(find_program cupsd)" || fail "cupsd is not installed (package cups-daemon)"
    lpstat="$(find_program lpstat)" || fail "lpstat is not installed (package cups-client)"

    for attempt in $(seq 1 20); do
        port="$(shuf -i 20000-60999 -n 1)"
        port_in_use "$port" && continue
        write_configuration "$state" "$port"
        rm -f "$state/log/error_log"
        "$cupsd" -f -c "$state/etc/cupsd.conf" -s "$state/etc/cups-files.conf" \
            </dev/null >>"$state/log/cupsd.out" 2>&1 &
        pid=$!
        echo "$pid" >"$state/cupsd.pid"
        # Wait (bounded, 20 s) until it has bound its port and answers there. cupsd sets
        # SO_REUSEPORT and keeps running without a listener when the port is taken, so only
        # its own log line tells that the port is its own.
        for tries in $(seq 1 400); do
            alive "$pid" || break
            if grep -q "Unable to open listen socket" "$state/log/error_log" 2>/dev/null; then
                break
            fi
            if grep -q "Listening to 127.0.0.1:$port " "$state/log/error_log" 2>/dev/null &&
                CUPS_SERVER="127.0.0.1:$port" "$lpstat" -r 2>/dev/null | grep -q "is running"; then
                echo "$port" >"$state/port"
                echo "CUPS_SERVER=127.0.0.1:$port"
                return 0
            fi
            sleep 0.05
        done
        # Taken port or a scheduler that did not come up: try the next port.
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        rm -f "$state/cupsd.pid"
        echo "private-cupsd.sh: attempt $attempt on port $port failed" >&2
        [[ -f "$state/log/error_log" ]] && tail -n 5 "$state/log/error_log" >&2
    done
    fail "cupsd did not start (logs in $state/log)"
}

server_line() {
    local state="$1"
    running_pid "$state" >/dev/null || fail "no scheduler runs for $state"
    echo "CUPS_SERVER=127.0.0.1:$(<"$state/port")"
}

add_queue() {
    local state="$1" queue="$2" ppd="$3" uri="${4:-file:///dev/null}" lpadmin
    running_pid "$state" >/dev/null || fail "no scheduler runs for $state"
    [[ -r "$ppd" ]] || fail "cannot read PPD $ppd"
    lpadmin="$(find_program lpadmin)" || fail "lpadmin is not installed (package cups-client)"
    # lpadmin warns that PPD drivers are deprecated; the queue is made all the same.
    local errors status=0
    errors="$(CUPS_SERVER="127.0.0.1:$(<"$state/port")" \
        "$lpadmin" -p "$queue" -E -v "$uri" -P "$ppd" 2>&1 >/dev/null)" || status=$?
    if [[ -n "$errors" ]]; then
        grep -v -i "deprecated" <<<"$errors" >&2 || true
    fi
    return "$status"
}

stop() {
    local state="$1" pid tries
    if ! pid="$(running_pid "$state")"; then
        rm -f "$state/cupsd.pid"
        return 0
    fi
    kill -TERM "$pid" 2>/dev/null || true
    for tries in $(seq 1 200); do
        alive "$pid" || break
        sleep 0.05
    done
    if alive "$pid"; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$state/cupsd.pid"
}

command="${1:-}"
case "$command" in
start)
    [[ $# -eq 2 ]] || { usage; exit 64; }
    start "$2"
    ;;
add-queue)
    [[ $# -eq 4 || $# -eq 5 ]] || { usage; exit 64; }
    add_queue "$2" "$3" "$4" "${5:-}"
    ;;
server)
    [[ $# -eq 2 ]] || { usage; exit 64; }
    server_line "$2"
    ;;
stop)
    [[ $# -eq 2 ]] || { usage; exit 64; }
    stop "$2"
    ;;
*)
    usage
    exit 64
    ;;
esac
