#!/usr/bin/env bash
# Runs the settings check under the shared wine session, in a fresh folder
# that holds it and the tests' pdh.dll.
#
#   run-check.sh SESSION_DIR WORK_DIR CHECK_EXE PDH_DLL
set -uo pipefail

session=$1
work=$2
check=$3
pdh=$4

rm -rf "$work"
mkdir -p "$work"
cp "$check" "$pdh" "$work/"
check=$work/$(basename "$check")
# Our pdh.dll from the check's folder, not wine's own.
export WINEDLLOVERRIDES="pdh=n,b"
export WINEPREFIX=$session/prefix
export WINEARCH=win64
export WINEDEBUG=fixme-all
export LANG=ja_JP.UTF-8
unset LC_ALL
if [ -s "$session/display" ]; then
    export DISPLAY
    DISPLAY=$(cat "$session/display")
fi

cd "$work" || exit 1
wine "$check" 2>&1 | tee output.txt
status=${PIPESTATUS[0]}
# An exit code alone proves nothing under wine.
[ "$status" -eq 0 ] && grep -q '^PASSED' output.txt
