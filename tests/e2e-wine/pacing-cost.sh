#!/usr/bin/env bash
# What the panel's pacing costs Tavik.exe under wine, with the emulated panel:
# how long an Open and a page change hold the UI thread up (tavik-pacing-probe),
# and Tavik.exe's CPU time while it runs on the CPU and memory page, beside a
# program that only wakes every 100 ms on a window timer (tavik-timer-floor),
# in the same session. Not a test: figures for a person to read.
#
#   pacing-cost.sh BUILD_DIR [SECONDS]     (BUILD_DIR: a Windows build)
#
# TAVIK_PROBE_ONLY=1 stops after the first part.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-30}
session=$build/tests/e2e-wine/session
work=$build/tests/e2e-wine/run/pacing-cost
driver=$build/tests/e2e-wine/tavik-driver.exe

bash "$here/wine-session.sh" setup "$session" "$driver" >/dev/null
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    bash "$here/wine-session.sh" cleanup "$session"
}
trap cleanup EXIT

export WINEPREFIX=$session/prefix WINEARCH=win64 WINEDEBUG=-all LANG=ja_JP.UTF-8
export WINEDLLOVERRIDES="pdh=n,b"
DISPLAY=$(cat "$session/display")
export DISPLAY
unset LC_ALL

rm -rf "$work"
mkdir -p "$work/probe" "$work/tavik" "$work/floor"
cp "$build/tests/e2e-wine/tavik-pacing-probe.exe" "$build/emulated-panel/FTD2XX.dll" "$work/probe/"
cp "$build/bin/Tavik.exe" "$build/emulated-panel/FTD2XX.dll" "$work/tavik/"
cp "$build/tests/e2e-wine/tavik-timer-floor.exe" "$work/floor/"
# The programs load pdh.dll from the system folder only, and the emulated
# panel's FTD2XX.dll only where --ftd2xx names it in full.
cp "$build/tests/e2e-wine/test-pdh/pdh.dll" "$WINEPREFIX/drive_c/windows/system32/pdh.dll"
panel_dll() { winepath -w "$work/$1/FTD2XX.dll"; }

echo "== the UI thread held up (performance counter)"
(cd "$work/probe" && wine tavik-pacing-probe.exe 20 --ftd2xx "$(panel_dll probe)")
[ "${TAVIK_PROBE_ONLY:-}" ] && exit 0

# CPU time of a process and its threads, in nanoseconds.
cputime() { awk '{print $1}' "/proc/$1/schedstat"; }
# The Linux process that wine runs the program started as process $1 in:
# that one (wine execs its loader in place) or a child of it named $2.
winpid() {
    for _ in $(seq 100); do
        local pid
        for pid in "$1" $(pgrep -P "$1" || true); do
            if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "$2"; then
                echo "$pid"
                return
            fi
        done
        sleep 0.1
    done
    echo "$2 did not start" >&2
    return 1
}

export TAVIK_TEST_PDH_CPU=50 TAVIK_TEST_PDH_MEM_MB=200 TAVIK_TEST_PDH_DISK_BPS=0
(cd "$work/tavik" && exec wine Tavik.exe --ftd2xx "$(panel_dll tavik)") >/dev/null 2>&1 &
pids+=($!)
(cd "$work/floor" && exec wine tavik-timer-floor.exe) >/dev/null 2>&1 &
pids+=($!)
tavik=$(winpid "${pids[0]}" 'Tavik\.exe')
floor=$(winpid "${pids[1]}" 'tavik-timer-floor\.exe')
sleep 3  # past the start-up
t0=$(cputime "$tavik")
f0=$(cputime "$floor")
sleep "$seconds"
t1=$(cputime "$tavik")
f1=$(cputime "$floor")
echo "== CPU over $seconds s (title page redrawn every second, keys polled every 100 ms)"
awk -v t=$((t1 - t0)) -v f=$((f1 - f0)) -v s="$seconds" 'BEGIN {
    printf "Tavik.exe       %8.1f ms CPU a second\n", t / 1e6 / s
    printf "100 ms timer    %8.1f ms CPU a second\n", f / 1e6 / s
    printf "ratio           %8.1f\n", t / f
}'
