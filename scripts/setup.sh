#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing, then
# configures and builds the suite.
#
#   scripts/setup.sh [--build-dir DIR] [--sanitize] [--no-build] [-- CMAKE-ARGS...]
#
#   --build-dir DIR  build tree (default: build, or build-asan with --sanitize)
#   --sanitize       AddressSanitizer + UndefinedBehaviorSanitizer build, no benchmarks, no Qt
#   --no-build       install packages and configure only
#   -- CMAKE-ARGS    passed on to the configure step
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
package_list="$repo_root/scripts/packages.txt"

build_dir=""
sanitize=0
do_build=1
extra_cmake_args=()

usage() {
    sed -n '2,${/^#/!q;p}' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

# The options of setup.sh alone; read_build_options reads the others.
take_option() {
    case "$1" in
    --sanitize) sanitize=1 ;;
    --no-build) do_build=0 ;;
    *) return 1 ;;
    esac
}

# shellcheck source-path=SCRIPTDIR source=lib/build-options.sh
source "$repo_root/scripts/lib/build-options.sh"
read_build_options setup.sh "$@"

if [[ -z "$build_dir" ]]; then
    if ((sanitize)); then build_dir="build-asan"; else build_dir="build"; fi
fi
[[ "$build_dir" = /* ]] || build_dir="$repo_root/$build_dir"

# --- packages -------------------------------------------------------------------------------

mapfile -t packages < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$package_list")

missing=()
for package in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
    sudo_cmd=()
    if [[ "$(id -u)" -ne 0 ]]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo_cmd=(sudo)
        else
            echo "setup.sh: missing packages (${missing[*]}) and not root, and sudo is absent" >&2
            exit 1
        fi
    fi
    echo "setup.sh: installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
else
    echo "setup.sh: all ${#packages[@]} packages present"
fi

# --- configure and build --------------------------------------------------------------------

# One cache per user, shared by every clone and by CI (.ci/run uses the same folder).
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vantle-suite-ccache}"
# Paths below the repository are hashed relative to it, so clones in other folders share hits.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$repo_root}"
# Debug builds hash the working folder by default, which would make every clone miss.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$CCACHE_DIR"

jobs="$(nproc 2>/dev/null || echo 2)"

configure_args=(-S "$repo_root" -B "$build_dir")
# The generator of an existing tree cannot change; pick one only for a new tree.
if [[ ! -f "$build_dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    configure_args+=(-G Ninja)
fi
if ((sanitize)); then
    configure_args+=(-DSUITE_SANITIZE=ON -DSUITE_BUILD_BENCHMARKS=OFF -DSUITE_BUILD_QT=OFF)
fi
configure_args+=("${extra_cmake_args[@]}")

echo "+ cmake ${configure_args[*]}"
cmake "${configure_args[@]}"

if ((do_build)); then
    echo "+ cmake --build $build_dir -j$jobs"
    cmake --build "$build_dir" -j"$jobs"
fi
