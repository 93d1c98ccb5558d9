#!/usr/bin/env bash
# Builds the suite (through scripts/setup.sh) and runs every test with CTest.
#
#   scripts/test.sh [SETUP-OPTIONS...] [-- CTEST-ARGS...]
#
# Setup options (--build-dir DIR, --sanitize) choose the tree; CTEST_TIMEOUT (default 300)
# bounds each test in seconds. Exits non-zero when a test fails or none ran.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

setup_args=()
ctest_args=()
build_dir=""
sanitize=0
while (($# > 0)); do
    case "$1" in
    --) shift; ctest_args=("$@"); break ;;
    --build-dir) build_dir="${2:?--build-dir needs a folder}"; setup_args+=("$1" "$2"); shift 2 ;;
    --build-dir=*) build_dir="${1#*=}"; setup_args+=("$1"); shift ;;
    --sanitize) sanitize=1; setup_args+=("$1"); shift ;;
    *) setup_args+=("$1"); shift ;;
    esac
done
if [[ -z "$build_dir" ]]; then
    if ((sanitize)); then build_dir="build-asan"; else build_dir="build"; fi
fi
[[ "$build_dir" = /* ]] || build_dir="$repo_root/$build_dir"

"$repo_root/scripts/setup.sh" "${setup_args[@]}"

jobs="$(nproc 2>/dev/null || echo 2)"
cmd=(ctest --test-dir "$build_dir" --output-on-failure --no-tests=error
    --timeout "${CTEST_TIMEOUT:-300}" --parallel "$jobs" "${ctest_args[@]}")
echo "+ ${cmd[*]}"
"${cmd[@]}"
