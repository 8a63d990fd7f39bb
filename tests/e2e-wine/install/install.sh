#!/usr/bin/env bash
# Installs Tavik from its MSI under the shared wine session as a user would
# (msiexec /i ... /qn, or through the installer's pages, which the driver
# works), checks what is installed with the driver, runs the installed program,
# uninstalls it (msiexec /x ... /qn) and checks that nothing it made is left:
# no file or folder under C:, no registry value under HKCU\Software or
# HKLM\Software that was not there before.
#
#   install.sh MODE WORK_DIR SESSION_DIR DRIVER PANEL_DLL PDH_DLL MSI VERSION \
#       [REBUILT_MSI NEWER_MSI NEWER_VERSION]
#
#   default       install, check, run the program from the Start menu and the
#                 Run key, uninstall
#   no-autostart  install with AUTOSTART=0: no Run value; uninstall
#   upgrade       install MSI with AUTOSTART=0, then REBUILT_MSI (the same
#                 version, built again), which keeps that choice, then
#                 NEWER_MSI with AUTOSTART=1: each leaves one Tavik, of its
#                 version; uninstalling the last leaves nothing
#   pages         install through the installer's pages, as they come: the
#                 installed Tavik starts at the end, and at sign-in
#   pages-unticked  ... with both boxes unticked: no start, then or at sign-in
#   pages-cancelled ... cancelled on the first page: nothing installed
set -uo pipefail

mode=$1
work=$2
session=$3
driver=$4
panel_dll=$5
pdh_dll=$6
msi=$7
version=$8
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -s "$session/display" ]; then
    echo "The wine session is not running (no display in $session)." >&2
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

export WINEPREFIX=$session/prefix
export WINEARCH=win64
export DISPLAY
DISPLAY=$(cat "$session/display")
export LANG=ja_JP.UTF-8
unset LC_ALL
# Our pdh.dll rather than wine's own; and no menu entries on this machine
# for the shortcuts the installer makes.
export WINEDLLOVERRIDES="pdh=n,b;winemenubuilder.exe=d"
export WINEDEBUG=fixme-all

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The panel's state goes to memory where there is a tmpfs, as in run-scenario.sh.
state_dir=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    state_dir=$(mktemp -d /dev/shm/tavik-e2e.XXXXXX)
    export TAVIK_E2E_STATE_FOLDER="Z:${state_dir//\//\\}"
fi

windows_folder() { # %VARIABLE% -> its folder as a path on this machine
    local path
    path=$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')
    winepath -u "$path" 2>/dev/null
}
local_app_data=$(windows_folder '%LOCALAPPDATA%')
if [ -z "$local_app_data" ] || [ ! -d "$local_app_data" ]; then
    echo "FAILED: wine tells no %LOCALAPPDATA%" >&2
    exit 1
fi
install_folder=$local_app_data/Programs/Tavik

# The emulated panel and the test pdh.dll where the installed program looks
# for them, the system folder (where FTDI's driver puts FTD2XX.dll): the
# shortcut and the Run value name no other. The panel is taken away again
# before uninstalling, since the installer removes only what it made, and at
# the end whatever happens, so that no later scenario finds a panel there. The
# test pdh.dll stays, as every scenario of the session puts it there.
system_folder=$WINEPREFIX/drive_c/windows/system32
give_panel() {
    cp "$panel_dll" "$system_folder/FTD2XX.dll" && cp "$pdh_dll" "$system_folder/pdh.dll"
}
take_panel() {
    rm -f "$system_folder/FTD2XX.dll"
}
trap 'take_panel; [ -z "$state_dir" ] || rm -rf "$state_dir"' EXIT

msiexec() { # LOG ARGUMENT...: msiexec quietly, with its log in WORK_DIR/LOG
    local log=$1
    shift
    timeout 90 wine msiexec "$@" /qn /l*v "$log" >"$log.out" 2>&1
    local status=$?
    if [ $status -ne 0 ]; then
        fail "msiexec $* exited with $status"
        tail -n 40 "$log" "$log.out" >&2 2>/dev/null
        return 1
    fi
}

driver() { # SCENARIO [VERSION]: the driver works through SCENARIO.txt, here
    local name=$1
    cp "$here/$name.txt" "$work/$name.txt"
    echo "--- $name"
    TAVIK_TEST_VERSION=${2:-} TAVIK_TEST_MSI=$(basename "$msi") wine "$driver" "$name.txt" 2>&1 |
        tee "$name.out.txt"
    local status=${PIPESTATUS[0]}
    if [ -n "$state_dir" ] && [ -f "$state_dir/panel-state.txt" ]; then
        cp "$state_dir/panel-state.txt" "$work/$name.panel-state.txt"
    fi
    if grep -qE 'Unhandled exception|unimplemented function|starting debugger' "$name.out.txt"; then
        fail "$name: wine reported a crash or an unimplemented call"
    elif [ "$status" -ne 0 ] || ! grep -q '^PASSED' "$name.out.txt"; then
        fail "$name"
        return 1
    fi
}

# Every registry value as KEY<tab>NAME=DATA, one a line, sorted: a .reg file's
# continued lines joined, keys without values left out.
registry_values() { # ROOT KEY
    wine reg export "$1" "$work/export.reg" /y >/dev/null 2>&1 || return 1
    iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' | awk '
        /\\$/ { sub(/\\$/, ""); held = held $0; next }
        { line = held $0; held = "" }
        line ~ /^\[/ { key = line; next }
        line ~ /^"|^@/ { gsub(/,  +/, ",", line); print key "\t" line }' | LC_ALL=C sort
}

# What the install could leave: C:'s files and folders (Windows Installer's own
# folders aside, which stay as on any Windows), and the registry values where
# programs and installers write.
snapshot() { # FILE
    {
        (cd "$WINEPREFIX/drive_c" && find . -path ./windows/Installer -prune -o \
            -path ./users/\*/AppData/Roaming/Microsoft/Installer -prune -o -print) |
            LC_ALL=C sort
        registry_values_twice 'HKCU\Software'
        registry_values_twice 'HKLM\Software'
    } >"$1"
}

# Wine's registry export has been seen to come back without whole keys that
# were there, before the install as well as after it: each look is the union
# of two exports, so a key missing from one is still seen.
registry_values_twice() { # ROOT
    { registry_values "$1" && registry_values "$1"; } | LC_ALL=C sort -u
}

# A Tavik left installed by a run that was stopped half-way goes first, with
# the libraries that run put beside it: the package replaces it (whatever its
# build), and is then removed.
clean_start() {
    take_panel
    local failures_before=$failures
    if ! driver uninstalled >/dev/null 2>&1; then
        echo "Removing a Tavik left installed by an earlier run"
        msiexec clean-install.log /i "$(basename "$msi")" AUTOSTART=0 &&
            msiexec clean-uninstall.log /x "$(basename "$msi")"
        failures=$failures_before
        driver uninstalled || {
            echo "FAILED: cannot remove the Tavik installed before" >&2
            exit 1
        }
    fi
}

cp "$msi" "$work/"
clean_start
snapshot before.txt

case $mode in
default)
    msiexec install.log /i "$(basename "$msi")" &&
        driver installed "$version" &&
        give_panel &&
        driver installed-program-runs
    take_panel
    msiexec uninstall.log /x "$(basename "$msi")"
    ;;
no-autostart)
    msiexec install.log /i "$(basename "$msi")" AUTOSTART=0 &&
        driver installed-without-autostart "$version"
    msiexec uninstall.log /x "$(basename "$msi")"
    ;;
upgrade)
    rebuilt=$9
    newer=${10}
    newer_version=${11}
    mkdir -p rebuilt newer
    cp "$rebuilt" rebuilt/
    cp "$newer" newer/
    msiexec install.log /i "$(basename "$msi")" AUTOSTART=0 &&
        driver installed-without-autostart "$version" &&
        msiexec install-rebuilt.log /i "rebuilt/$(basename "$rebuilt")" &&
        driver installed-without-autostart "$version" &&
        msiexec install-newer.log /i "newer/$(basename "$newer")" AUTOSTART=1 &&
        driver installed "$newer_version"
    msiexec uninstall.log /x "newer/$(basename "$newer")"
    ;;
pages)
    # The program the installer starts finds its panel where FTDI's driver
    # would have put it.
    give_panel &&
        driver install-interactively &&
        driver installed "$version"
    take_panel
    msiexec uninstall.log /x "$(basename "$msi")"
    ;;
pages-unticked)
    driver install-interactively-unticked &&
        driver installed-without-autostart "$version"
    msiexec uninstall.log /x "$(basename "$msi")"
    ;;
pages-cancelled)
    driver install-cancelled
    ;;
*)
    echo "no such mode: $mode" >&2
    exit 2
    ;;
esac

driver uninstalled
# Wine's registry export has been seen, once, to come back without whole keys
# that were there: the look after is taken again before a difference counts.
# What the installer left behind stays, and shows on every look.
for look in 1 2 3; do
    snapshot after.txt
    diff before.txt after.txt >changes.txt && break
    [ $look -lt 3 ] && sleep 2
done
if [ -s changes.txt ]; then
    fail "uninstalling left this behind (< gone, > new):"
    cat changes.txt >&2
fi


if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "PASSED"
