#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds
# (default 20), as many at once as there are cores.  Any crash, any undefined
# behaviour (the sanitizer halts on it) and any input that runs longer than
# the per-input time-out (default 10 seconds) fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
timeout=${FUZZ_INPUT_TIMEOUT:-10}
jobs=${FUZZ_JOBS:-$(nproc)}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake --preset fuzz
cmake --build --preset fuzz

# One target: its corpus, its seeds; on failure the tail of its log.
run_one() {
  local target=$1 name corpus seeds=()
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=0 \
    "$corpus" "${seeds[@]}" >/dev/null 2>"build/fuzz/$name.log" || {
    echo "FAILED: $name"
    tail -50 "build/fuzz/$name.log"
    return 1
  }
}
export -f run_one
export seconds timeout

targets=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}
