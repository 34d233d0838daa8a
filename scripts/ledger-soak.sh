#!/usr/bin/env bash
# Runs the randomized ledger test again and again, a new seed each time, for the given minutes (default 60);
# stops at the first failing seed. Run from the repository after building core_tests in build-tests; a copy of
# the binary is run, so the build folder may be rebuilt meanwhile.
set -uo pipefail
cd "$(dirname "$0")/../build-tests"
minutes=${1:-60}
steps=${CRUMBEL_LEDGER_STEPS:-3000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tests/core_tests "$work/core_tests"
end=$((SECONDS + minutes * 60))
runs=0
while [ $SECONDS -lt $end ]; do
  seed=$(od -An -N6 -tu8 /dev/urandom | tr -d ' ')
  if ! CRUMBEL_LEDGER_SEED=$seed CRUMBEL_LEDGER_STEPS=$steps QT_QPA_PLATFORM=offscreen \
      "$work/core_tests" --gtest_filter='LedgerTest.Books*' > "$work/last.log" 2>&1; then
    cp "$work/last.log" /tmp/ledger-soak-failed.log
    echo "seed $seed FAILED after $runs passing runs; its output: /tmp/ledger-soak-failed.log"
    exit 1
  fi
  runs=$((runs + 1))
  echo "seed $seed: $steps steps agree ($runs runs, $((SECONDS / 60)) min)"
done
echo "ledger soak: $runs seeds of $steps steps each, all agree"
