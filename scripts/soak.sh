#!/usr/bin/env bash
# The soak for as long as asked (default: a month of simulated time), from a
# seed (default 1): the program over the test clock and the emulated panel,
# faults and keys drawn from the seed. Built optimised, with the sanitizers,
# into build/soak. Prints the report; exits 1 when a goal was missed.
#   scripts/soak.sh [days [seed]]
set -euo pipefail
cd "$(dirname "$0")/.."
days=${1:-30}
seed=${2:-1}
cmake -S . -B build/soak -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_SANITIZE=ON -DTAVIK_WERROR=ON >/dev/null
cmake --build build/soak -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target tavik_soak >/dev/null
exec build/soak/tests/soak/tavik_soak "$days" "$seed"
