#!/usr/bin/env bash
# The handbook checker passes a page whose every name exists and catches each kind of name
# that does not: one case a row, the page's line and the complaint expected.
#   scripts/tests/check_handbook_test.sh [BUILD_DIR]
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

page() {  # page FILE LINE...: a handbook of one sh block holding the lines
  local file=$1
  shift
  { echo '```sh'; printf '%s\n' "$@"; echo '```'; } >"$file"
}

# A page where everything exists passes.
page "$work/good.md" 'scripts/render-display timepiece /tmp/clock.png "press 85"' \
  'QEL_HEADLESS=1 build/release/bin/timepiece -rx &' \
  'build/bench/pfd/pfd_frame_bench --benchmark_repetitions=3 | tail -3' \
  'cd run && unshare -rn build/tests/bin/hubkeeper -nochk 2>&1 | grep Connected' \
  'cd build/fuzz && ./common/fuzz/fuzz_navdata -max_total_time=600 corpus/fuzz_navdata' \
  'source scripts/lib/setup.sh && qel_build build/bench -DQEL_TESTS=OFF'
echo 'The relay is `hub/relay.cpp` `FullRelay`, beside `hub/relay.*`.' >>"$work/good.md"
if ! out=$(bash "$top/scripts/check-handbook" "$work/good.md" 2>&1); then
  echo "FAIL: a page naming only what exists was refused: $out"
  failed=1
fi

cases=(
  'scripts/no-such-script|no executable script scripts/no-such-script'
  'build/release/bin/nosuchprogram|no target declares '"'"'nosuchprogram'"'"
  'build/bench/hub/pfd_frame_bench|is built under pfd/, not hub/'
  'ls /tmp && frobnicate-the-cockpit now|unknown command '"'"'frobnicate-the-cockpit'"'"
  'cd build/fuzz && ./common/fuzz/fuzz_nothing corpus|no target declares '"'"'fuzz_nothing'"'"
  'unshare -rn build/tests/bin/gonemissing|no target declares '"'"'gonemissing'"'"
  'TEXT:`hub/nosuchfile.cpp` is gone|no such path: hub/nosuchfile.cpp'
  'TEXT:`hub/relay.cpp` `NoSuchFunctionAnywhere`|hub/relay.cpp does not hold NoSuchFunctionAnywhere'
)
for row in "${cases[@]}"; do
  line=${row%%|*}
  want=${row#*|}
  if [[ $line == TEXT:* ]]; then
    echo "${line#TEXT:}" >"$work/bad.md"
  else
    page "$work/bad.md" "$line"
  fi
  if out=$(bash "$top/scripts/check-handbook" "$work/bad.md" 2>&1); then
    echo "FAIL: '$line' passed"
    failed=1
  elif [[ $out != *"$want"* ]]; then
    echo "FAIL: '$line' gave: $out (wanted: $want)"
    failed=1
  fi
done
# With a build folder, a test pattern must match a test of it.
build=${1:-}
if [ -n "$build" ] && [ -f "$build/CTestTestfile.cmake" ]; then
  page "$work/bad.md" "ctest --test-dir build/tests -R 'NoSuchTestAnywhere' --output-on-failure"
  out=$(bash "$top/scripts/check-handbook" "$work/bad.md" "$build" 2>&1) && echo "FAIL: an unknown test passed" && failed=1
  [[ $out == *"no test matches ctest -R NoSuchTestAnywhere"* ]] || { echo "FAIL: unknown test gave: $out"; failed=1; }
  page "$work/good.md" "ctest --test-dir build/tests -R 'Handbook' --output-on-failure"
  out=$(bash "$top/scripts/check-handbook" "$work/good.md" "$build" 2>&1) || { echo "FAIL: a known test was refused: $out"; failed=1; }
fi
[ $failed -eq 0 ] && echo "The checker passes what exists and catches ${#cases[@]} kinds of what does not"
exit $failed
