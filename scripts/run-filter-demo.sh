#!/usr/bin/env bash
# Builds the suite (through scripts/setup.sh) and runs the filter checker on the bundled demo:
# the demo record file, the demo filter expression and the demo system root.
#
#   scripts/run-filter-demo.sh [SETUP-OPTIONS...]
#
# VANTLE_FILTER overrides the path of the vantle-filter program.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$repo_root/build"
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
    case "${args[i]}" in
    --build-dir) build_dir="${args[i + 1]:-}" ;;
    --build-dir=*) build_dir="${args[i]#*=}" ;;
    esac
done
[[ "$build_dir" = /* ]] || build_dir="$repo_root/$build_dir"

"$repo_root/scripts/setup.sh" "$@"

cd "$repo_root"
filter_program="${VANTLE_FILTER:-$build_dir/tools/vantle-filter/vantle-filter}"
filter_program="${filter_program#"$repo_root"/}"
record_file="resources/demo/demo.vantlerec"
root="resources/demo/root"
expression="$(<resources/demo/demo-filter.txt)"

if [[ ! -x "$filter_program" ]]; then
    echo "run-filter-demo.sh: $filter_program was not built" >&2
    exit 1
fi

# Shell-quotes one word for display.
quote() {
    if [[ "$1" =~ ^[A-Za-z0-9_./:=@+-]+$ ]]; then
        printf '%s' "$1"
    else
        printf "'%s'" "${1//\'/\'\\\'\'}"
    fi
}

cmd=("$filter_program" --record-file "$record_file" --root "$root" "$expression")
printf 'Running:\n '
for word in "${cmd[@]}"; do
    printf ' %s' "$(quote "$word")"
done
printf '\n'
set +e
output="$("${cmd[@]}")"
status=$?
set -e
echo "Result: $output"
echo "Exit status: $status"
if [[ $status -eq 0 ]]; then
    echo "(a channel or topic with this filter is shown for the record only when the result is 1)"
fi
exit "$status"
