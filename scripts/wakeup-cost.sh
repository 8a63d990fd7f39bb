#!/usr/bin/env bash
# What the program's own code costs per wake-up while it shows the CPU and
# memory page: tavik-sim under callgrind twice, for 10 s and for 10 + SECONDS
# s, each taken to that page by its key at 2 s; the difference leaves out
# start-up and exit. Instructions in the emulated panel and its terminal do
# not count (scripts/callgrind-own.py says what does). Not a test: figures
# for a person to read.
#
#   scripts/wakeup-cost.sh [SECONDS [TOP]]
#
# SECONDS defaults to 30, TOP (how many of the dearest functions are listed)
# to 25. What it needs is built first (RelWithDebInfo, in build/profile).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tavik_install_packages "${TAVIK_BUILD_PACKAGES[@]}" valgrind python3

seconds=${1:-30}
top=${2:-25}
build=build/profile
if [ ! -f $build/CMakeCache.txt ]; then
    cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_TESTS=OFF >/dev/null
fi
cmake --build $build --target tavik-sim -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
run() {
    (sleep 2; printf 1; sleep "$1"; printf q) |
        valgrind --tool=callgrind --separate-callers=30 --callgrind-out-file="$work/$1.out" \
            $build/bin/tavik-sim >/dev/null 2>"$work/$1.log"
}
run 10 &
run $(( 10 + seconds )) &
wait
scripts/callgrind-own.py "$work/10.out" "$work/$(( 10 + seconds )).out" "$top"
