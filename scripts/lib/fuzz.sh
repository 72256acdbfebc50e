# Shared by scripts/run-tests and scripts/fuzz-explore: the fuzz build, and one target's run.
# build/fuzz/fuzzers.txt lists the targets, a line each: name, program, regression corpus
# (seed inputs and every input that ever found a fault, in the repository), CI's run count.

QEL_FUZZ_BUILD="$QEL_TOP/build/fuzz"

qel_build_fuzz() {
  qel_build "$QEL_FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DQEL_FUZZ=ON
}

# qel_fuzz_target NAME: sets bin, corpus and runs from the list; false for an unknown name.
qel_fuzz_target() {
  local name=$1 line
  line=$(awk -F'\t' -v n="$name" '$1 == n' "$QEL_FUZZ_BUILD/fuzzers.txt")
  [ -n "$line" ] || return 1
  IFS=$'\t' read -r _ bin corpus runs <<<"$line"
}

# qel_fuzz_summary LOG: "N runs, cov C, ft F, corpus K" from a libFuzzer log.
qel_fuzz_summary() {
  local log=$1 runs cov ft corp
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  read -r cov ft corp < <(grep -E '^#[0-9]+' "$log" | grep ' cov: ' | tail -n 1 |
    sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 \2 \3/')
  echo "${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}"
}

# qel_fuzz_regression NAME: CI's run of one target: its committed corpus, then a fixed number
# of mutations from a fixed seed, with no time limit on the run, so every run of a commit
# executes as many inputs from the same start. (Which inputs can still differ a little for
# targets whose code reads the clock or works in a temporary folder of a random name.) New
# inputs go to a scratch folder, never into the repository. Prints one summary line; on a
# failure the whole log follows it.
qel_fuzz_regression() {
  local name=$1 bin corpus runs
  qel_fuzz_target "$name" || { echo "$name: not in $QEL_FUZZ_BUILD/fuzzers.txt"; return 1; }
  local work="$QEL_FUZZ_BUILD/ci/$name"
  rm -rf "$work"
  mkdir -p "$work/new"
  # Fixed addresses (no ASLR) and no re-reading of the corpus on a timer: pointers compared in
  # the code feed the mutator, so with either the same seed would not give the same inputs.
  local fixed=()
  if setarch -R true 2>/dev/null; then fixed=(setarch -R); else echo "$name: setarch -R refused; addresses vary"; fi
  local rc=0
  (cd "$work" && "${fixed[@]}" "$bin" -seed=1 -runs="$runs" -reload=0 -timeout=300 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/new" "$corpus" >"$work/log" 2>&1) || rc=$?
  if [ "$rc" -eq 0 ]; then
    echo "$name: $(qel_fuzz_summary "$work/log"), passed"
  else
    echo "$name: FAILED (exit $rc) after $(qel_fuzz_summary "$work/log"); its log:"
    cat "$work/log"
    return 1
  fi
}

# qel_fuzz_explore NAME SECONDS EMPTY: fuzzes one target for SECONDS from its committed corpus
# (or from nothing when EMPTY is 1). A crash, leak, time-out or memory blow-up is copied into
# the target's regression corpus (a crash or leak minimised first), named by its kind and
# content, ready to commit with its fix. Prints one summary line; the log stays in
# build/fuzz/explore/NAME/log.
qel_fuzz_explore() {
  local name=$1 seconds=$2 empty=$3 bin corpus runs
  qel_fuzz_target "$name" || { echo "$name: not in $QEL_FUZZ_BUILD/fuzzers.txt"; return 1; }
  local work="$QEL_FUZZ_BUILD/explore/$name"
  rm -rf "$work/artifacts"
  if [ "$empty" = 1 ]; then rm -rf "$work/corpus"; fi
  mkdir -p "$work/corpus" "$work/artifacts"
  local from=("$work/corpus")
  [ "$empty" = 1 ] || from+=("$corpus")
  local rc=0
  (cd "$work" && "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "${from[@]}" >"$work/log" 2>&1) || rc=$?
  local summary
  summary=$(qel_fuzz_summary "$work/log")
  local found
  found=$(find "$work/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | head -n 1)
  if [ -z "$found" ]; then
    if [ "$rc" -eq 0 ]; then
      echo "$name: $summary, nothing found"
    else
      echo "$name: $summary, exit $rc with no input saved (see $work/log)"
      return 1
    fi
    return 0
  fi
  local kind=${found##*/}
  kind=${kind%%-*}
  local small="$work/artifacts/minimised"
  if [ "$kind" = crash ] || [ "$kind" = leak ]; then
    (cd "$work" && "$bin" -minimize_crash=1 -max_total_time=60 -timeout=10 \
      -exact_artifact_path="$small" "$found" >"$work/minimise.log" 2>&1) || true
  fi
  [ -s "$small" ] || cp "$found" "$small"
  local keep
  keep="$corpus/$kind-$(sha1sum "$small" | cut -c1-16)"
  cp "$small" "$keep"
  # A finding that needs the state earlier inputs left behind does not fail on its own; CI
  # runs it first thing in a fresh process, so say whether it does.
  local alone="fails on its own"
  (cd "$work" && "$bin" -runs=0 -timeout=10 "$keep" >"$work/alone.log" 2>&1) && alone="PASSES on its own"
  echo "$name: $summary, FOUND a $kind ($alone): ${keep#"$QEL_TOP"/} (log: ${work#"$QEL_TOP"/}/log)"
  return 1
}

# qel_fuzz_regression_all: CI's fuzz stage, every target at once on every core; each target's
# output stays in its own file and only its summary line is printed, in the list's order.
qel_fuzz_regression_all() {
  local out="$QEL_FUZZ_BUILD/ci"
  rm -rf "$out"
  mkdir -p "$out"
  echo "Fuzzing every target over its regression corpus, with a fixed seed and run count"
  local rc=0
  cut -f1 "$QEL_FUZZ_BUILD/fuzzers.txt" | grep . |
    xargs -P "$(nproc)" -I{} bash -c 'source "$1"; qel_fuzz_regression "$2" >"$3/$2.out" 2>&1' \
      _ "$QEL_TOP/scripts/lib/fuzz-env.sh" {} "$out" || rc=$?
  local name
  for name in $(cut -f1 "$QEL_FUZZ_BUILD/fuzzers.txt"); do
    cat "$out/$name.out" 2>/dev/null || { echo "$name: did not run"; rc=1; }
  done
  return "$rc"
}
