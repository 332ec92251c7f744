#!/usr/bin/env bash
# Everything CI checks: installs what is needed, builds normally (g++) and
# with AddressSanitizer + UndefinedBehaviorSanitizer (clang, with the fuzz
# targets), runs ctest in both, runs each fuzz target briefly, and runs the
# concurrency tests under ThreadSanitizer. Exits non-zero when anything fails.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
JOBS="$(nproc)"
FUZZ_SECONDS="${ORVITANE_FUZZ_SECONDS:-20}"
BUILD="$ROOT/build"
mkdir -p "$BUILD"

declare -a STEP_NAMES=() STEP_RESULTS=()
TESTS_PASSED=0
TESTS_FAILED=0
FAILED=0

record() {  # name status
  STEP_NAMES+=("$1")
  if [ "$2" -eq 0 ]; then STEP_RESULTS+=("ok"); else STEP_RESULTS+=("FAILED"); FAILED=1; fi
}

step() {  # name command...
  local name="$1"; shift
  echo
  echo "==== $name"
  "$@"
  local status=$?
  record "$name" "$status"
  return "$status"
}

# Runs ctest and adds its counts to the totals.
run_ctest() {  # build-dir extra-args...
  local dir="$1"; shift
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" -j"$JOBS" --output-on-failure --no-tests=error "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local line
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)"
  if [ -n "$line" ]; then
    local failed total
    failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")"
    TESTS_FAILED=$((TESTS_FAILED + failed))
    TESTS_PASSED=$((TESTS_PASSED + total - failed))
  fi
  return "$status"
}

configure() {  # c-compiler c++-compiler build-dir cmake-args...
  local cc="$1" cxx="$2" dir="$3"; shift 3
  CC="$cc" CXX="$cxx" cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
}

run_fuzzers() {
  local dir="$BUILD/asan/fuzz"
  local logs="$BUILD/asan/fuzz-logs"
  rm -rf "$logs"; mkdir -p "$logs"
  local -a pids=() names=()
  local missing=0
  shopt -s nullglob
  for target in "$dir"/fuzz_*; do
    [ -x "$target" ] || continue
    local name="${target##*/fuzz_}"
    local work="$logs/corpus-$name"
    mkdir -p "$work"
    local -a corpus=("$work")
    if [ -z "$(ls -A "$ROOT/fuzz/corpus/$name" 2>/dev/null)" ]; then
      echo "fuzz $name: FAILED (no seed corpus in fuzz/corpus/$name)"
      missing=1
      continue
    fi
    corpus+=("$ROOT/fuzz/corpus/$name")
    "$target" -max_total_time="$FUZZ_SECONDS" -runs=5000000 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$logs/$name-" "${corpus[@]}" \
      >"$logs/$name.log" 2>&1 &
    pids+=("$!"); names+=("$name")
  done
  shopt -u nullglob
  if [ ${#pids[@]} -eq 0 ]; then
    echo "no fuzz targets were built" >&2
    return 1
  fi
  local status=$missing
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      # The final coverage, so a target that stops reaching its code shows:
      # libFuzzer's last status line (cov: edges, ft: features, corp: units)
      # and its final stats.
      local log="$logs/${names[$i]}.log" final runs added
      final="$(grep -E ' cov: [0-9]+' "$log" | tail -1 | grep -oE '(cov|ft): [0-9]+|corp: [0-9]+' | tr '\n' ' ')"
      runs="$(grep -m1 -E 'stat::number_of_executed_units' "$log" | awk '{print $2}')"
      added="$(grep -m1 -E 'stat::new_units_added' "$log" | awk '{print $2}')"
      echo "fuzz ${names[$i]}: ok (${runs:-?} runs, ${final:-no coverage line }new units ${added:-?})"
    else
      echo "fuzz ${names[$i]}: FAILED (log: $logs/${names[$i]}.log)"
      tail -40 "$logs/${names[$i]}.log"
      status=1
    fi
  done
  return "$status"
}

concurrency_targets() {
  ninja -C "$BUILD/tsan" -t targets all 2>/dev/null | sed -nE 's/^(concurrency_[A-Za-z0-9_]+): .*/\1/p' | sort -u
}

START=$SECONDS

step "setup" bash "$ROOT/scripts/setup.sh" || { echo "setup failed"; exit 1; }

# The layout of every C++ file (clang-format --dry-run --Werror).
step "format: clang-format check" bash "$ROOT/scripts/format.sh" --check

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

# Every build treats warnings as errors.
# 1. The normal build (g++).
# A failed build still runs the tests that could be built (-k 0), so one
# broken target does not hide the state of the rest.
if step "release: configure" configure gcc g++ "$BUILD/release" -DCMAKE_BUILD_TYPE=Release -DORVITANE_WERROR=ON; then
  step "release: build" cmake --build "$BUILD/release" -j"$JOBS" -- -k 0
  step "release: ctest" run_ctest "$BUILD/release"
fi

# 2. AddressSanitizer + UndefinedBehaviorSanitizer (clang), with the fuzz targets.
if step "asan: configure" configure clang clang++ "$BUILD/asan" \
       -DCMAKE_BUILD_TYPE=Debug -DORVITANE_SANITIZE=ON -DORVITANE_FUZZ=ON -DORVITANE_BENCH=OFF -DORVITANE_WERROR=ON; then
  step "asan: build" cmake --build "$BUILD/asan" -j"$JOBS" -- -k 0
  step "asan: ctest" run_ctest "$BUILD/asan"
  step "asan: fuzz (${FUZZ_SECONDS}s each)" run_fuzzers
fi

# 3. ThreadSanitizer on the concurrency tests.
if step "tsan: configure" configure clang clang++ "$BUILD/tsan" \
       -DCMAKE_BUILD_TYPE=Debug -DORVITANE_TSAN=ON -DORVITANE_BENCH=OFF -DORVITANE_WERROR=ON; then
  mapfile -t TSAN_TARGETS < <(concurrency_targets)
  if [ ${#TSAN_TARGETS[@]} -eq 0 ]; then
    echo "tsan: no concurrency tests"; record "tsan: concurrency tests exist" 1
  else
    step "tsan: build" cmake --build "$BUILD/tsan" -j"$JOBS" --target "${TSAN_TARGETS[@]}" -- -k 0
    step "tsan: ctest -L concurrency" run_ctest "$BUILD/tsan" -L concurrency
  fi
fi

echo
echo "==== summary ($(( (SECONDS - START) / 60 )) min $(( (SECONDS - START) % 60 )) s)"
for i in "${!STEP_NAMES[@]}"; do
  printf '  %-40s %s\n' "${STEP_NAMES[$i]}" "${STEP_RESULTS[$i]}"
done
if [ "$FAILED" -eq 0 ]; then echo "ALL CHECKS PASSED"; else echo "SOME CHECKS FAILED"; fi
echo "ctest: $TESTS_PASSED passed, $TESTS_FAILED failed"
exit "$FAILED"
