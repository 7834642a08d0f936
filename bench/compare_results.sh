#!/bin/sh
# Runs the benchmark circuits and the examples through two builds of voltrace-batch and reports every output
# that differs, so that a change meant only for speed can be shown to leave every stored result bit for bit as
# it was (CSV holds each stored value in full). The transient runs go with and without precharge; the examples
# also run the analyses their settings lines ask for.
#   compare_results.sh OLD_BATCH NEW_BATCH [EXAMPLES_DIR]
# Exit status 0 when everything is the same, 1 otherwise.
set -eu
old=${1:?usage: compare_results.sh OLD_BATCH NEW_BATCH [EXAMPLES_DIR]}
new=${2:?usage: compare_results.sh OLD_BATCH NEW_BATCH [EXAMPLES_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
examples=${3:-"$here/../examples"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_circuits.sh" "$work"

differences=0
runs=0
# compare NAME ARGUMENTS...: one run of each build, stdout and exit status compared.
compare() {
  name=$1
  shift
  set +e
  "$old" "$@" > "$work/old.out" 2> "$work/old.err"
  oldStatus=$?
  "$new" "$@" > "$work/new.out" 2> "$work/new.err"
  newStatus=$?
  set -e
  runs=$((runs + 1))
  if [ "$oldStatus" -ne "$newStatus" ] || ! cmp -s "$work/old.out" "$work/new.out" ||
    ! cmp -s "$work/old.err" "$work/new.err"; then
    echo "DIFFERENT: $name (exit $oldStatus / $newStatus)"
    diff "$work/old.out" "$work/new.out" | head -n 6 || true
    differences=$((differences + 1))
  fi
}

for c in ladder10 ladder100 ladder1000 rc1 diodes10 diodes100; do
  for precharge in on off; do
    compare "$c precharge=$precharge" run transient "$work/$c.txt" --format csv --option "precharge=$precharge"
  done
done
compare "diodes10 shorter step" run transient "$work/diodes10.txt" --format csv --time 0:3m:0.37u
compare "ladder100 from a negative start" run transient "$work/ladder100.txt" --format csv --time=-0.2u:1u:1.3n

for file in "$examples"/*.txt; do
  name=$(basename "$file" .txt)
  for analysis in dc transient frequency impedance; do
    compare "$name $analysis" run "$analysis" "$file" --format csv
  done
  compare "$name transient, precharge off" run transient "$file" --format csv --option precharge=off
  compare "$name transient over a temperature sweep" run transient "$file" --format csv --temperature 0:80:3
  compare "$name monte carlo" run transient "$file" --format csv --sweep monte-carlo --runs 4 --tolerance
  compare "$name dc log" run dc "$file"
done

echo "$runs runs compared, $differences different"
[ "$differences" -eq 0 ]
