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
    tavik_apt_get "${sudo[@]}" -- update -q &&
        tavik_apt_get "${sudo[@]}" -- install -y -q "${missing[@]}"
}

# apt-get [SUDO... --] ARGS: while another package manager holds its lock (an
# unattended upgrade, an install in another terminal), waits for it, saying so,
# for up to TAVIK_APT_LOCK_WAIT seconds in all (300 by default), instead of
# failing at once; any other failure fails at once.
tavik_apt_get() {
    local sudo=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        sudo+=("$1")
        shift
    done
    shift
    local limit=${TAVIK_APT_LOCK_WAIT:-300} start=$SECONDS left log status
    log=$(mktemp)
    while :; do
        left=$((limit - (SECONDS - start)))
        [ "$left" -gt 0 ] || left=0
        # apt-get waits for the dpkg lock itself; for its lists' lock (update) it does not.
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get \
            -o DPkg::Lock::Timeout="$left" "$@" 2>&1 | tee "$log"
        status=${PIPESTATUS[0]}
        if [ "$status" -eq 0 ] ||
            ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' "$log"; then
            break
        fi
        if [ $((SECONDS - start)) -ge "$limit" ]; then
            echo "Another package manager still holds its lock after ${limit} s; try again once it has finished." >&2
            break
        fi
        echo "Another package manager holds its lock; waiting for it ($((SECONDS - start)) s of at most ${limit} s)..." >&2
        sleep 1
    done
    rm -f "$log"
    return "$status"
}

TAVIK_BUILD_PACKAGES=(cmake make g++ pkg-config libftdi1-dev libusb-1.0-0-dev libudev-dev)
# cpack's DEB generator: dpkg-shlibdeps for the dependencies, file to find the ELF files.
TAVIK_PACKAGE_PACKAGES=(dpkg-dev file)
# The Windows installer: wixl and msibuild (msitools); osslsigncode signs it
# and Tavik.exe when a certificate is given (the tests make one with openssl).
TAVIK_WINDOWS_PACKAGE_PACKAGES=(wixl msitools osslsigncode)
# The package's checks need lintian, systemd-analyze (systemd) and man (man-db).
TAVIK_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format git
    g++-mingw-w64-x86-64 wine wine64 xvfb xauth fonts-wine fonts-ipafont-gothic locales
    python3-pefile "${TAVIK_PACKAGE_PACKAGES[@]}" lintian systemd man-db
    "${TAVIK_WINDOWS_PACKAGE_PACKAGES[@]}" openssl umockdev libumockdev-dev
    lcdproc python3 clang libclang-rt-dev)
