#!/usr/bin/env bash
# What tavik-sim costs while it runs, beside a floor program that does only
# the design's work (ten wake-ups a second and the /proc reads, see
# idle-floor.c), in the same run: CPU seconds an hour, wake-ups a second and
# system calls a second for each. Not a test: figures for a person to read.
#
#   scripts/idle-cost.sh [SECONDS [COPIES]]
#
# SECONDS (default 60) is how long CPU time and wake-ups are counted; the
# system calls are counted after that, over a shorter time, strace attached to
# the same programs. COPIES (default 4) of each program run side by side, each
# started at a random point of the tenth of a second the wake-ups repeat in,
# and the figures are their means, with the cheapest and dearest copy: what one
# wake-up costs depends on what ran on its CPU just before, so a single copy
# that happens to wake in step with another is measured up to a third cheaper
# or dearer than the same program out of step.
#
# tavik-sim shows the CPU and memory page, its output going nowhere. What it
# needs is built first (Release, in build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tavik_install_packages "${TAVIK_BUILD_PACKAGES[@]}" strace

seconds=${1:-60}
copies=${2:-4}
traced=$(( seconds / 4 > 10 ? seconds / 4 : 10 ))
build=build/release
if [ ! -f $build/CMakeCache.txt ]; then
    cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DTAVIK_TESTS=OFF >/dev/null
fi
cmake --build $build --target tavik-sim -j "$(nproc)" >/dev/null
cc -O2 -o $build/idle-floor scripts/idle-floor.c

work=$(mktemp -d)
keys=()  # the descriptors that hold each tavik-sim's key fifo open
cleanup() {
    for fd in "${keys[@]}"; do exec {fd}>&-; done
    kill $(jobs -p) 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cputime() { awk '{print $1}' "/proc/$1/schedstat"; }  # nanoseconds on a CPU
switches() { awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$1/status"; }
# Somewhere in the next tenth of a second.
somewhen() { sleep "0.$(( RANDOM % 10 ))$(( RANDOM % 10 ))"; }

# Each tavik-sim takes its keys from a fifo of its own, held open here.
names=(tavik-sim floor)
declare -A pids
for (( i = 0; i < copies; ++i )); do
    somewhen
    mkfifo "$work/keys$i"
    $build/bin/tavik-sim <"$work/keys$i" >/dev/null 2>&1 &
    pids[tavik-sim]+="$! "
    exec {fd}>"$work/keys$i"
    keys+=("$fd")
    somewhen
    $build/idle-floor &
    pids[floor]+="$! "
done
# Once under way, each tavik-sim is taken to the CPU and memory page.
sleep 2
for fd in "${keys[@]}"; do printf 1 >&"$fd"; done
sleep 1

# CPU time and wake-ups (context switches), untraced.
all="${pids[tavik-sim]} ${pids[floor]}"
declare -A t0 s0 t1 s1
for p in $all; do t0[$p]=$(cputime "$p") s0[$p]=$(switches "$p"); done
sleep "$seconds"
for p in $all; do t1[$p]=$(cputime "$p") s1[$p]=$(switches "$p"); done

# Then system calls, strace attached to the same programs.
tracers=()
for p in $all; do
    strace -f -c -o "$work/$p.strace" -p "$p" 2>/dev/null &
    tracers+=($!)
done
sleep "$traced"
kill -INT "${tracers[@]}"
wait "${tracers[@]}" 2>/dev/null || true
for fd in "${keys[@]}"; do printf q >&"$fd"; exec {fd}>&-; done
keys=()
kill ${pids[floor]}
wait 2>/dev/null || true

# One line a copy: CPU s/hour, wake-ups/s, system calls/s; strace's total line
# is % time, seconds, usecs/call, calls[, errors], "total".
for n in "${names[@]}"; do
    for p in ${pids[$n]}; do
        calls=$(awk '$NF == "total" {print $4}' "$work/$p.strace")
        awk -v t="$(( t1[$p] - t0[$p] ))" -v s="$(( s1[$p] - s0[$p] ))" -v c="${calls:-0}" \
            -v d="$seconds" -v dt="$traced" 'BEGIN {print t * 0.0000036 / d, s / d, c / dt}'
    done >"$work/$n.figures"
done

printf '%-10s %12s %16s %12s %12s   (%s copies each; CPU and wake-ups over %s s, system calls over %s s)\n' \
    "" "CPU s/hour" "(copies)" "wake-ups/s" "syscalls/s" "$copies" "$seconds" "$traced"
for n in "${names[@]}"; do
    awk -v n="$n" '
        { cpu += $1; wake += $2; calls += $3; k++
          if (k == 1 || $1 < lo) lo = $1
          if (k == 1 || $1 > hi) hi = $1 }
        END { printf "%-10s %12.2f %16s %12.2f %12.2f\n", n, cpu / k, sprintf("%.2f-%.2f", lo, hi),
                     wake / k, calls / k }' "$work/$n.figures"
done
meancpu() { awk '{ s += $1 } END { print s / NR }' "$work/$1.figures"; }
awk -v a="$(meancpu tavik-sim)" -v b="$(meancpu floor)" \
    'BEGIN { if (b > 0) printf "tavik-sim costs %.2f times the floor\n", a / b }'
