#!/usr/bin/env bash
# Builds the libFuzzer targets when needed (a clang tree of their own, build/fuzz) and runs every target, or
# the ones named, for SECONDS each, all at once. Fails when any target found a crash, a hang or a memory
# blow-up; the input that did it stays in build/fuzz/artifacts/TARGET/. Inputs that reach new code gather
# in build/fuzz/corpus/TARGET/ (the seeds in tests/fuzz/corpus/TARGET/ are only read).
#
#   tests/fuzz/run.sh SECONDS [TARGET...]
#
# A TARGET.dict beside the target's source gives libFuzzer the words of its input language; libFuzzer flags
# in VOLTRACE_FUZZ_FLAGS go to every target (e.g. -max_len=65536).
set -euo pipefail
if [[ $# -lt 1 || ! "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds="$1"
shift
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VOLTRACE_FUZZ_BUILD:-$root/build/fuzz}"

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVOLTRACE_BUILD_FUZZERS=ON -DVOLTRACE_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for source in "$root"/tests/fuzz/*_fuzzer.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzzer}")
  done
fi

# The network target writes each input to a file: memory-backed when there is such a place.
scratch_parent=/dev/shm
[[ -d "$scratch_parent" && -w "$scratch_parent" ]] || scratch_parent="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$scratch_parent/voltrace-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

declare -A pids
for target in "${targets[@]}"; do
  program="$build/tests/fuzz/${target}_fuzzer"
  [[ -x "$program" ]] || { echo "no fuzz target $target" >&2; exit 2; }
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  options=()
  [[ -f "$root/tests/fuzz/$target.dict" ]] && options+=(-dict="$root/tests/fuzz/$target.dict")
  # A slow input counts as a hang only well past what a loaded machine makes of a normal one.
  TMPDIR="$scratch" "$program" "$corpus" "$root/tests/fuzz/corpus/$target" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "${options[@]}" ${VOLTRACE_FUZZ_FLAGS:-} >"$build/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    summary="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$build/$target.log" | tail -n 1 || true)"
    execs="$(grep -E '^stat::number_of_executed_units:' "$build/$target.log" | awk '{print $2}' || true)"
    echo "$target: ok, ${execs:-?} runs; ${summary:-no final line}"
  else
    failed=1
    echo "$target: FAILED (log $build/$target.log, inputs in $build/artifacts/$target/)" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$build/$target.log" >&2 || true
  fi
done
exit "$failed"
