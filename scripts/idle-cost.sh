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
#                                      in a second, shorter run, strace attached
#                                      once the programs are under way)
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

# tavik-sim, its keys from a fifo held open on fd 7, taken to the CPU and
# memory page; $! is the program (or the strace before it).
start_sim() {
    rm -f "$work/keys"
    mkfifo "$work/keys"
    "$@" $build/bin/tavik-sim <"$work/keys" >/dev/null 2>&1 &
    exec 7>"$work/keys"
}
stop_sim() {
    printf q >&7
    exec 7>&-
}
# The polling floor, its input a fifo held open on fd 8 (and never written).
start_poll_floor() {
    rm -f "$work/quiet"
    mkfifo "$work/quiet"
    "$@" $build/idle-floor --poll "${extra[@]}" <"$work/quiet" &
    exec 8>"$work/quiet"
}

cputime() { awk '{print $1}' "/proc/$1/schedstat"; }  # nanoseconds on a CPU
switches() { awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$1/status"; }
per() { awk -v a="$1" -v b="$2" -v d="$3" -v f="$4" 'BEGIN {printf "%.2f", (b - a) * f / d}'; }

# First run, untraced: CPU time and wake-ups (context switches).
start_sim
sim=$!
$build/idle-floor &
floor=$!
extra=()
start_poll_floor
pfloor=$!
sleep 2
printf 1 >&7
sleep 1
sim_t0=$(cputime $sim) sim_s0=$(switches $sim) floor_t0=$(cputime $floor) floor_s0=$(switches $floor)
pfloor_t0=$(cputime $pfloor) pfloor_s0=$(switches $pfloor)
sleep "$seconds"
sim_cpu=$(per "$sim_t0" "$(cputime $sim)" "$seconds" 0.0000036)
sim_wake=$(per "$sim_s0" "$(switches $sim)" "$seconds" 1)
floor_cpu=$(per "$floor_t0" "$(cputime $floor)" "$seconds" 0.0000036)
floor_wake=$(per "$floor_s0" "$(switches $floor)" "$seconds" 1)
pfloor_cpu=$(per "$pfloor_t0" "$(cputime $pfloor)" "$seconds" 0.0000036)
pfloor_wake=$(per "$pfloor_s0" "$(switches $pfloor)" "$seconds" 1)
stop_sim
exec 8>&-
kill $floor $pfloor
wait 2>/dev/null || true

# Second run: system calls, counted by strace attached once each program is
# under way, so that what the start-up costs does not count.
start_sim
sim=$!
$build/idle-floor &
floor=$!
extra=()
start_poll_floor
pfloor=$!
sleep 2
printf 1 >&7
sleep 1
for who in sim floor pfloor; do
    strace -f -c -o "$work/$who.strace" -p "${!who}" 2>/dev/null &
    eval "${who}_strace=\$!"
done
sleep "$traced"
kill -INT $sim_strace $floor_strace $pfloor_strace
wait $sim_strace $floor_strace $pfloor_strace 2>/dev/null || true
stop_sim
exec 8>&-
kill $floor $pfloor
wait 2>/dev/null || true
total() { awk '$NF == "total" {print $4}' "$1"; }  # % time, seconds, usecs/call, calls
sim_calls=$(per 0 "$(total "$work/sim.strace")" "$traced" 1)
floor_calls=$(per 0 "$(total "$work/floor.strace")" "$traced" 1)
pfloor_calls=$(per 0 "$(total "$work/pfloor.strace")" "$traced" 1)

printf '%-10s %12s %12s %12s   (CPU and wake-ups over %s s, system calls over %s s)\n' \
    "" "CPU s/hour" "wake-ups/s" "syscalls/s" "$seconds" "$traced"
printf '%-10s %12s %12s %12s\n' tavik-sim "$sim_cpu" "$sim_wake" "$sim_calls"
printf '%-10s %12s %12s %12s\n' floor "$floor_cpu" "$floor_wake" "$floor_calls"
printf '%-10s %12s %12s %12s\n' floor-poll "$pfloor_cpu" "$pfloor_wake" "$pfloor_calls"
awk -v a="$sim_cpu" -v b="$floor_cpu" -v c="$pfloor_cpu" 'BEGIN {
    if (b > 0) printf "tavik-sim costs %.2f times the floor", a / b
    if (c > 0) printf ", %.2f times the polling floor", a / c
    print ""
}'
