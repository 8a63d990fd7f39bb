#!/usr/bin/env bash
# Builds every target (Linux with the sanitizers, Windows with mingw-w64) and
# runs every test. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tavik_install_packages "${TAVIK_BUILD_PACKAGES[@]}" "${TAVIK_TEST_PACKAGES[@]}"

jobs=$(nproc)
status=0

# The sources as .clang-format has them.
if ! git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror; then
    echo "Some sources are not formatted as .clang-format says (clang-format -i fixes them)." >&2
    status=1
fi

cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON -DTAVIK_WERROR=ON
cmake --build build/linux -j "$jobs"

cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTAVIK_WERROR=ON
cmake --build build/windows -j "$jobs"

(cd build/linux && ctest --output-on-failure -j "$jobs") || status=1
(cd build/windows && ctest --output-on-failure) || status=1
exit $status
