#!/usr/bin/env bash
# Measures how long the panel takes to come back after its cable goes back in:
# Tavik.exe under wine with the emulated panel, the cable pulled out and put
# back CYCLES times in one run, each time after a random wait, so that the
# plug-in falls anywhere between two of the program's retries. The time is
# the emulated panel's own, from the cable going in to the last change that
# brought the page back.
#
#   recovery-time.sh BUILD_DIR [CYCLES]     (BUILD_DIR: a Windows build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
cycles=${2:-20}
session=$build/tests/e2e-wine/session
work=$build/tests/e2e-wine/run/recovery-time
driver=$build/tests/e2e-wine/tavik-driver.exe
scenario=$build/tests/e2e-wine/recovery-time.txt

{
    echo 'env TAVIK_TEST_PDH_CPU 50'
    echo 'env TAVIK_TEST_PDH_MEM_MB 200'
    echo 'env TAVIK_TEST_PDH_DISK_BPS 0'
    echo 'start'
    echo 'panel open 1'
    echo 'panel-within 3000 row0 "= Quillomarve = "'
    for _ in $(seq "$cycles"); do
        echo 'cable out'
        echo 'panel open 0'
        echo "sleep $((1200 + RANDOM % 1000))"
        echo 'cable in'
        echo 'panel-within 3000 row0 "= Quillomarve = "'
        echo 'panel row1 "Press any key ! "'
        echo 'since-cable 3000'
    done
    echo 'command 57665'
    echo 'exits'
    echo 'panel violations 0'
} >"$scenario"

bash "$here/wine-session.sh" setup "$session" "$driver" >/dev/null
trap 'bash "$here/wine-session.sh" cleanup "$session"' EXIT
bash "$here/run-scenario.sh" "$session" "$work" "$scenario" "$driver" \
    "$build/bin/Tavik.exe" "$build/tests/e2e-wine/test-pdh/pdh.dll" \
    "$build/emulated-panel/FTD2XX.dll" >/dev/null || {
    echo "the run failed; see $work/output.txt" >&2
    exit 1
}

sed -n 's/.*latest change came \([0-9.]*\) ms after.*/\1/p' "$work/output.txt" | sort -n |
    awk '{ t[NR] = $1 }
         END {
             if (NR == 0) exit 1
             median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
             printf "%d plug-ins: median %.1f ms, min %.1f ms, max %.1f ms\n", NR, median, t[1], t[NR]
             printf "all (ms):"; for (i = 1; i <= NR; ++i) printf " %.1f", t[i]; printf "\n"
         }'
