#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite; then builds the core and window
# tests with AddressSanitizer and UndefinedBehaviorSanitizer in build-san and runs them too, where any report
# fails its test. SANITIZERS=0 leaves the second part out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-tests
(cd build-tests && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300)
if [ "${SANITIZERS:-1}" != "0" ]; then
  cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCRUMBEL_SANITIZE=ON >/dev/null
  cmake --build build-san --target core_tests ui_tests
  (cd build-san && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 600)
fi
