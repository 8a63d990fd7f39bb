#!/usr/bin/env bash
# What tavik-sim costs while it runs, beside a floor program that does only
# the design's work (ten wake-ups a second and the /proc reads, see
# idle-floor.c), in the same run: CPU seconds an hour, wake-ups a second and
# system calls a second for each. Not a test: figures for a person to read.
# A second floor, "floor-poll", does the same work but waits in poll() on an
# input, as tavik-sim must: the difference between the two floors is what the
# wait itself costs, not the program.
#
#   scripts/idle-cost.sh [SECONDS]    (default 60; the system calls are counted
#                                      after that, over a shorter time, strace
#                                      attached to the same programs)
#
# tavik-sim shows the CPU and memory page, its output going nowhere. What it
# needs is built first (Release, in build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tavik_install_packages "${TAVIK_BUILD_PACKAGES[@]}" strace

seconds=${1:-60}
traced=$(( seconds / 4 > 10 ? seconds / 4 : 10 ))
build=build/release
if [ ! -f $build/CMakeCache.txt ]; then
    cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DTAVIK_TESTS=OFF >/dev/null
fi
cmake --build $build --target tavik-sim -j "$(nproc)" >/dev/null
cc -O2 -o $build/idle-floor scripts/idle-floor.c

work=$(mktemp -d)
cleanup() {
    exec 7>&- 8>&- 2>/dev/null || true
    kill $(jobs -p) 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cputime() { awk '{print $1}' "/proc/$1/schedstat"; }  # nanoseconds on a CPU
switches() { awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$1/status"; }
per() { awk -v a="$1" -v b="$2" -v d="$3" -v f="$4" 'BEGIN {printf "%.2f", (b - a) * f / d}'; }

# tavik-sim, its keys from a fifo held open on fd 7; the sleeping floor; the
# polling floor, its input a fifo held open on fd 8 and never written.
names=(tavik-sim floor floor-poll)
declare -A pid t0 s0 cpu wake tracer calls
mkfifo "$work/keys" "$work/quiet"
$build/bin/tavik-sim <"$work/keys" >/dev/null 2>&1 &
pid[tavik-sim]=$!
exec 7>"$work/keys"
$build/idle-floor &
pid[floor]=$!
$build/idle-floor --poll <"$work/quiet" &
pid[floor-poll]=$!
exec 8>"$work/quiet"
# Once under way, tavik-sim is taken to the CPU and memory page.
sleep 2
printf 1 >&7
sleep 1

# CPU time and wake-ups (context switches), untraced.
for n in "${names[@]}"; do
    t0[$n]=$(cputime ${pid[$n]}) s0[$n]=$(switches ${pid[$n]})
done
sleep "$seconds"
for n in "${names[@]}"; do
    cpu[$n]=$(per ${t0[$n]} "$(cputime ${pid[$n]})" "$seconds" 0.0000036)
    wake[$n]=$(per ${s0[$n]} "$(switches ${pid[$n]})" "$seconds" 1)
done

# Then system calls, strace attached to the same programs.
for n in "${names[@]}"; do
    strace -f -c -o "$work/$n.strace" -p ${pid[$n]} 2>/dev/null &
    tracer[$n]=$!
done
sleep "$traced"
kill -INT "${tracer[@]}"
wait "${tracer[@]}" 2>/dev/null || true
printf q >&7
exec 7>&- 8>&-
kill ${pid[floor]} ${pid[floor-poll]}
wait 2>/dev/null || true
for n in "${names[@]}"; do
    # strace's total line: % time, seconds, usecs/call, calls[, errors], "total"
    calls[$n]=$(per 0 "$(awk '$NF == "total" {print $4}' "$work/$n.strace")" "$traced" 1)
done

printf '%-10s %12s %12s %12s   (CPU and wake-ups over %s s, system calls over %s s)\n' \
    "" "CPU s/hour" "wake-ups/s" "syscalls/s" "$seconds" "$traced"
for n in "${names[@]}"; do
    printf '%-10s %12s %12s %12s\n' $n "${cpu[$n]}" "${wake[$n]}" "${calls[$n]}"
done
awk -v a="${cpu[tavik-sim]}" -v b="${cpu[floor]}" -v c="${cpu[floor-poll]}" 'BEGIN {
    if (b > 0) printf "tavik-sim costs %.2f times the floor", a / b
    if (c > 0) printf ", %.2f times the polling floor", a / c
    print ""
}'
