#!/usr/bin/env bash
# Builds the Debian package from a Release build and checks it.
#
#   scripts/package.sh [--build-dir DIR] [-- CMAKE-ARGS...]
#
#   --build-dir DIR  build tree (default: build-release), configured as a Release build without
#                    tests and benchmarks; the package lands in DIR/packages/
#   -- CMAKE-ARGS    passed on to the configure step
#
# Checks: lintian reports no errors (its warnings are printed); the contents (dpkg-deb
# --contents) hold the application folders, the desktop entries, the MIME type, the icon,
# the metainfo, the polkit action and no demo servers; unpacked, the desktop entries pass
# desktop-file-validate, the metainfo passes appstreamcli validate --no-net, every path the
# entries and the polkit action name is in the package, the polkit action keeps no grant, and
# ldd resolves every program.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build_dir="build-release"
extra_cmake_args=()

usage() {
    sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

# shellcheck source-path=SCRIPTDIR source=lib/build-options.sh
source "$repo_root/scripts/lib/build-options.sh"
read_build_options package.sh "$@"
[[ "$build_dir" = /* ]] || build_dir="$repo_root/$build_dir"

step() { printf '\n== %s ==\n' "$*"; }
fail() {
    echo "package.sh: $*" >&2
    exit 1
}

step "Release build"
"$repo_root/scripts/setup.sh" --build-dir "$build_dir" -- -DCMAKE_BUILD_TYPE=Release \
    -DSUITE_BUILD_TESTS=OFF -DSUITE_BUILD_BENCHMARKS=OFF "${extra_cmake_args[@]}"

step "cpack"
packages="$build_dir/packages"
rm -rf "$packages"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$packages"
debs=("$packages"/vantle-suite_*_amd64.deb)
[[ -f "${debs[0]}" && ${#debs[@]} -eq 1 ]] ||
    fail "expected one vantle-suite_<version>_amd64.deb in $packages"
deb="${debs[0]}"
echo "package: $deb"
dpkg-deb --info "$deb"

step "contents"
contents="$(dpkg-deb --contents "$deb")"
echo "$contents"
prefix="opt/vantle-suite"
expected=(
    "$prefix/Vantle.app/Contents/Info.plist"
    "$prefix/Vantle.app/Contents/MacOS/vantle"
    "$prefix/Vantle.app/Contents/MacOS/vantle-launchctl"
    "$prefix/Vantle.app/Contents/Resources/en.lproj/Localizable.strings"
    "$prefix/Vantle.app/Contents/Resources/VantleLauncher.app/Contents/Info.plist"
    "$prefix/Vantle.app/Contents/Resources/VantleLauncher.app/Contents/MacOS/vantle-launcher"
    "$prefix/Fetchwell.app/Contents/Info.plist"
    "$prefix/Fetchwell.app/Contents/MacOS/fetchwell"
    "$prefix/Fetchwell.app/Contents/MacOS/fetchwell-privileged"
    "$prefix/Fetchwell.app/Contents/Resources/en.lproj/Localizable.strings"
    "$prefix/bin/vantle"
    "$prefix/bin/fetchwell"
    "usr/share/applications/vantle.desktop"
    "usr/share/applications/fetchwell.desktop"
    "usr/share/mime/packages/vantle-mime.xml"
    "usr/share/icons/hicolor/128x128/apps/vantle.png"
    "usr/share/metainfo/com.halvane.Vantle.metainfo.xml"
    "usr/share/metainfo/com.kavro.Fetchwell.metainfo.xml"
    "usr/share/polkit-1/actions/com.kavro.fetchwell.privileged.policy"
    "usr/share/doc/vantle-suite/copyright"
    "usr/share/doc/vantle-suite/changelog.gz"
)
# dpkg-deb lists "./path" (symbolic links as "./path -> target").
paths="$(awk '{ print $6 }' <<<"$contents" | sed 's|^\./||')"
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$paths" || fail "the package lacks $path"
done
if grep -E '(^|/)demo-[a-z-]+$' <<<"$paths"; then
    fail "the package holds demo programs"
fi

step "unpacked"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for entry in "$scratch"/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry"
    exec_path="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
    [[ -x "$scratch$exec_path" ]] || fail "$(basename "$entry") runs $exec_path, not in the package"
    echo "$(basename "$entry"): valid, runs $exec_path"
done
appstreamcli validate --no-net "$scratch"/usr/share/metainfo/*.metainfo.xml
helper="$(sed -n 's|.*"org.freedesktop.policykit.exec.path">\([^<]*\)<.*|\1|p' \
    "$scratch/usr/share/polkit-1/actions/com.kavro.fetchwell.privileged.policy")"
[[ -x "$scratch$helper" ]] || fail "the polkit action names $helper, not in the package"
# A kept grant would let any process of the session start the helper unasked for a while.
if grep -q 'auth_admin_keep' \
    "$scratch/usr/share/polkit-1/actions/com.kavro.fetchwell.privileged.policy"; then
    fail "the polkit action keeps the administrator's grant"
fi
echo "polkit action: runs $helper, asks every time"
programs=0
while IFS= read -r -d '' program; do
    if [[ "$(head -c 4 "$program")" == $'\x7fELF' ]]; then
        name="${program#"$scratch"}"
        libraries="$(ldd "$program")" || fail "ldd cannot read $name"
        if grep 'not found' <<<"$libraries"; then
            fail "ldd cannot resolve the libraries of $name"
        fi
        programs=$((programs + 1))
    fi
done < <(find "$scratch" -type f -perm -u+x -print0)
((programs > 0)) || fail "no programs in the package"
echo "ldd: the libraries of all $programs programs resolve"

step "lintian"
lintian --fail-on error "$deb"
echo "lintian: no errors"

step "package checked: $deb"
