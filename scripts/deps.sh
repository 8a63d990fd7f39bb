# Sourced by the scripts here: installs the Debian packages they need that are
# missing. As root through apt-get; otherwise through sudo, if there is one.
tavik_install_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null; then
            sudo=(sudo)
        else
            echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
            return 1
        fi
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

TAVIK_BUILD_PACKAGES=(cmake make g++ pkg-config libftdi1-dev libusb-1.0-0-dev libudev-dev)
# cpack's DEB generator: dpkg-shlibdeps for the dependencies, file to find the ELF files.
TAVIK_PACKAGE_PACKAGES=(dpkg-dev file)
# The package's checks need lintian, systemd-analyze (systemd) and man (man-db).
TAVIK_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format git
    g++-mingw-w64-x86-64 wine wine64 xvfb xauth fonts-wine fonts-ipafont-gothic locales
    python3-pefile "${TAVIK_PACKAGE_PACKAGES[@]}" lintian systemd man-db
    umockdev libumockdev-dev)
