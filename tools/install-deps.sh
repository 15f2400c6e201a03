#!/bin/sh
# Installs the Debian packages a part of the work needs, when missing:
#   build  the door, the library and the door server (a compiler, cmake,
#          make, pkg-config, {fmt} for the library's formatted text and
#          toml++ for kestrel-serve's configuration)
#   test   make check and make fuzz besides: GoogleTest, libvterm, clang with
#          its sanitizer runtime, pkg-config, and lintian with dpkg-dev for
#          the packages
#   deb    make deb besides: dpkg-dev (dpkg-buildflags, dpkg-shlibdeps) and
#          libvterm-dev, for the kestrel-run in kestrel-dev
# As root it runs apt-get; otherwise it prints the command to run.
set -eu

BUILD_PACKAGES="cmake g++ make pkg-config libfmt-dev libtomlplusplus-dev"
DEB_PACKAGES="dpkg-dev libvterm-dev"
TEST_PACKAGES="clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev libvterm-dev lintian"

case "${1:-build}" in
    build) packages="$BUILD_PACKAGES" ;;
    deb) packages="$BUILD_PACKAGES $DEB_PACKAGES" ;;
    test) packages="$BUILD_PACKAGES $DEB_PACKAGES $TEST_PACKAGES" ;;
    *) echo "usage: $0 [build|deb|test]" >&2; exit 2 ;;
esac

# Elsewhere than on Debian, cmake names what is missing.
command -v dpkg-query >/dev/null 2>&1 || exit 0

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $package" ;;
    esac
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q $missing
else
    echo "Missing packages:$missing" >&2
    echo "Install them with: sudo apt-get install$missing" >&2
    exit 1
fi
