#!/usr/bin/env bash
# Builds the Debian package of the Linux programs (tavik, tavik-sim, the udev
# rule, the systemd service, the manual pages): a Release build for /usr in
# build/package, or in the folder given, then cpack. Installs what is missing
# first. The package lands in that folder: tavik_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tavik_install_packages "${TAVIK_BUILD_PACKAGES[@]}" "${TAVIK_PACKAGE_PACKAGES[@]}"

build=${1:-build/package}
# Debian's hardening flags, as a Debian package is built with them: fortified
# calls (-D_FORTIFY_SOURCE), the stack protector, format checks, and the
# relocations bound at start and then made read-only (relro, bindnow). PIE is
# the compiler's default. And the stack clash protection (each page of a
# large frame touched in turn, so that no frame reaches past the guard page),
# which dpkg-buildflags gives from dpkg 1.22 on and Debian 12's not yet.
flags() {
    local value
    value=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1")
    case $1 in
    CFLAGS | CXXFLAGS)
        [[ " $value " == *" -fstack-clash-protection "* ]] || value="$value -fstack-clash-protection"
        ;;
    esac
    echo "$value"
}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTAVIK_TESTS=OFF \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)"
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/tavik_*.deb
(cd "$build" && cpack -G DEB)
