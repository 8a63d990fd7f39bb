#!/usr/bin/env bash
# Builds tavik-sim if needed (Release, in build/release) and starts it: Tavik on
# the emulated panel, drawn in this terminal, showing this machine's real CPU,
# memory and disk figures. Installs the build packages first if any is missing.
# Arguments go to tavik-sim (it takes --help and --version).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tavik_install_packages "${TAVIK_BUILD_PACKAGES[@]}"

# Quiet when all goes well; the whole log when it does not.
quietly() {
    local log
    log=$(mktemp)
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "run-sim: failed: $*" >&2
        exit 1
    fi
    rm -f "$log"
}
if [ ! -f build/release/CMakeCache.txt ]; then
    quietly cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTAVIK_TESTS=OFF
fi
quietly cmake --build build/release --target tavik-sim -j "$(nproc)"
exec build/release/bin/tavik-sim "$@"
