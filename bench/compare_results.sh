#!/bin/sh
# Runs the benchmark circuits, the scaling circuits (small sizes) and the examples through two builds of
# voltrace-batch and compares every output (CSV holds each stored value in full). The transient runs go with
# and without precharge; the examples also run the analyses their settings lines ask for.
#   compare_results.sh [--exact] [--calls FILE] OLD_BATCH NEW_BATCH [EXAMPLES_DIR]
# By default outputs may differ by rounding: every number within 1e-12 relative or 1e-15 absolute of the old
# one (a log's numbers also by one unit in their last printed digit), with the same text between numbers and
# the same exit status; the largest differences, over every run (those beyond the bounds too), are reported. --exact asks for the same bytes, as a change
# meant only for speed must give. --calls FILE also replays the runs listed in FILE, one a line:
# "ANALYSIS FILE ARGUMENTS..." (the shape in which a wrapper can record the cross-check tests' runs).
# A NEW_BATCH that is a script ending in `exec voltrace-batch "$@" --jobs N` compares N threads with one.
# Exit status 0 when everything agrees, 1 otherwise.
set -eu
exact=0
calls=""
while [ $# -gt 0 ]; do
  case $1 in
    --exact) exact=1; shift ;;
    --calls) calls=${2:?--calls needs a file}; shift 2 ;;
    *) break ;;
  esac
done
usage="usage: compare_results.sh [--exact] [--calls FILE] OLD_BATCH NEW_BATCH [EXAMPLES_DIR]"
old=$(realpath "${1:?$usage}")
new=$(realpath "${2:?$usage}")
here=$(cd "$(dirname "$0")" && pwd)
examples=${3:-"$here/../examples"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_circuits.sh" "$work"
"$here/make_scale_circuits.sh" "$work" diodechain 10 100 300
"$here/make_scale_circuits.sh" "$work" railloads 10 100 300
"$here/make_scale_circuits.sh" "$work" ladderac 10 100
"$here/make_scale_circuits.sh" "$work" grid 5 20

differences=0
rounded=0
runs=0
maxRel=0
maxAbs=0
maxRelAt=""
maxAbsAt=""
printed=0
# compare NAME ARGUMENTS...: one run of each build, stdout, stderr and exit status compared.
compare() {
  name=$1
  shift
  set +e
  "$old" "$@" > "$work/old.out" 2> "$work/old.err" < /dev/null
  oldStatus=$?
  "$new" "$@" > "$work/new.out" 2> "$work/new.err" < /dev/null
  newStatus=$?
  set -e
  runs=$((runs + 1))
  if [ "$oldStatus" -eq "$newStatus" ] && cmp -s "$work/old.out" "$work/new.out" &&
    cmp -s "$work/old.err" "$work/new.err"; then
    return
  fi
  verdict="different"
  if [ "$exact" -eq 0 ] && [ "$oldStatus" -eq "$newStatus" ]; then
    out=$(awk -f "$here/compare_numbers.awk" "$work/old.out" "$work/new.out")
    err=$(awk -f "$here/compare_numbers.awk" "$work/old.err" "$work/new.err")
    for r in "$out" "$err"; do
      set -- $r
      [ "$1" = rounding ] || [ "$1" = different ] || continue
      if awk -v a="$2" -v b="$maxRel" 'BEGIN { exit !(a > b) }'; then maxRel=$2; maxRelAt=$name; fi
      if awk -v a="$3" -v b="$maxAbs" 'BEGIN { exit !(a > b) }'; then maxAbs=$3; maxAbsAt=$name; fi
      [ "$1" = rounding ] && printed=$((printed + $4))
    done
    case "$out/$err" in
      different*|*/different*) verdict="different: ${out#different } ${err#different }" ;;
      *) verdict="rounding" ;;
    esac
  fi
  if [ "$verdict" = rounding ]; then
    rounded=$((rounded + 1))
    return
  fi
  echo "DIFFERENT: $name (exit $oldStatus / $newStatus) $verdict"
  diff "$work/old.out" "$work/new.out" | head -n 6 || true
  diff "$work/old.err" "$work/new.err" | head -n 4 || true
  differences=$((differences + 1))
}

for c in ladder10 ladder100 ladder1000 rc1 diodes10 diodes100; do
  for precharge in on off; do
    compare "$c precharge=$precharge" run transient "$work/$c.txt" --format csv --option "precharge=$precharge"
  done
done
compare "diodes10 shorter step" run transient "$work/diodes10.txt" --format csv --time 0:3m:0.37u
compare "ladder100 from a negative start" run transient "$work/ladder100.txt" --format csv --time=-0.2u:1u:1.3n
for c in diodechain-10 diodechain-100 diodechain-300 railloads-10 railloads-100 railloads-300 grid-5 grid-20; do
  compare "$c dc" run dc "$work/$c.txt" --format csv
done
for c in ladderac-10 ladderac-100; do
  compare "$c frequency" run frequency "$work/$c.txt" --format csv --option real-imag=on
  compare "$c impedance" run impedance "$work/$c.txt" --format csv --option real-imag=on
done

# From the examples' folder, where the generator files they name are found.
cd "$examples"
for file in *.lst; do
  example=$(basename "$file" .lst)
  for analysis in dc transient frequency impedance; do
    compare "$example $analysis" run "$analysis" "$file" --format csv
  done
  compare "$example transient, precharge off" run transient "$file" --format csv --option precharge=off
  compare "$example transient over a temperature sweep" run transient "$file" --format csv --temperature 0:80:3
  compare "$example monte carlo" run transient "$file" --format csv --sweep monte-carlo --runs 4 --tolerance
  compare "$example dc monte carlo" run dc "$file" --format csv --sweep monte-carlo --runs 20 --tolerance
  compare "$example dc monte carlo over temperatures" run dc "$file" --sweep monte-carlo --runs 5 --tolerance --temperature 0:80:3
  compare "$example phasor sweep monte carlo" run phasor-sweep "$file" --format csv --sweep monte-carlo --runs 30 --tolerance
  compare "$example dc log" run dc "$file"
done
cd - > /dev/null

if [ -n "$calls" ]; then
  line=0
  while IFS= read -r call; do
    line=$((line + 1))
    # shellcheck disable=SC2086
    eval "set -- $call"
    compare "$calls:$line $1" run "$@"
  done < "$calls"
fi

if [ "$exact" -eq 1 ]; then
  echo "$runs runs compared, $differences different"
else
  echo "$runs runs compared: $((runs - rounded - differences)) the same, $rounded within rounding, $differences different"
  echo "largest relative difference $maxRel${maxRelAt:+ ($maxRelAt)}, largest absolute $maxAbs${maxAbsAt:+ ($maxAbsAt)}"
  echo "numbers of a log differing by one unit of their last printed digit: $printed"
fi
[ "$differences" -eq 0 ]
