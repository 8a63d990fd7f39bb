#!/usr/bin/env bash
# Runs one end-to-end scenario under the shared wine session: a fresh folder
# with the program and the libraries the scenario gives it, then the driver.
# A pdh.dll among the files goes to the session's system folder instead, the
# only place the program loads it from.
#
#   run-scenario.sh SESSION_DIR WORK_DIR SCENARIO DRIVER FILE...
#
# Fails when the driver does not report success, or when wine reports a crash
# or a call it does not implement: an exit code alone proves nothing under wine.
set -uo pipefail

session=$1
work=$2
scenario=$3
driver=$4
shift 4

if [ ! -s "$session/display" ]; then
    echo "The wine session is not running (no display in $session)." >&2
    exit 1
fi

export WINEPREFIX=$session/prefix

rm -rf "$work"
mkdir -p "$work"
for file in "$@"; do
    case $(basename "$file") in
    pdh.dll) cp "$file" "$WINEPREFIX/drive_c/windows/system32/pdh.dll" ;;
    *) cp "$file" "$work/" ;;
    esac
done
cp "$scenario" "$work/scenario.txt"

export WINEARCH=win64
export DISPLAY
DISPLAY=$(cat "$session/display")
# The session's Japanese locale, unless the scenario runs under another
# (TAVIK_E2E_LANG): wine takes the program's display language and code page
# from it when the program starts.
export LANG=${TAVIK_E2E_LANG:-ja_JP.UTF-8}
unset LC_ALL
# A library of ours is preferred to wine's own wherever the program's search
# finds one: the test pdh.dll in the system folder; and a winmm.dll or pdh.dll
# left beside the program, were it to look there.
export WINEDLLOVERRIDES="pdh,winmm=n,b"
export WINEDEBUG=fixme-all

# The emulated panel writes its state at every change, on the program's own
# thread: on a disk busy with other work, replacing the file can stall for a
# good part of a second and hold the program up with it. So it goes to memory
# where there is a tmpfs (through wine's drive Z:), and into WORK_DIR at the end.
state_dir=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    state_dir=$(mktemp -d /dev/shm/tavik-e2e.XXXXXX)
    trap 'rm -rf "$state_dir"' EXIT
    export TAVIK_E2E_STATE_FOLDER="Z:${state_dir//\//\\}"
fi

cd "$work" || exit 1
wine "$driver" scenario.txt 2>&1 | tee output.txt
status=${PIPESTATUS[0]}
if [ -n "$state_dir" ] && [ -f "$state_dir/panel-state.txt" ]; then
    cp "$state_dir/panel-state.txt" "$work/"
fi

if grep -qE 'Unhandled exception|unimplemented function|starting debugger' output.txt; then
    echo "wine reported a crash or an unimplemented call" >&2
    exit 1
fi
if [ "$status" -ne 0 ] || ! grep -q '^PASSED' output.txt; then
    exit 1
fi
