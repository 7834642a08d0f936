#!/bin/sh
# Times voltrace-batch and ngspice side by side on the circuits of make_scale_circuits.sh, growing in size, and
# prints per case the whole-process times (median of RUNS runs each, the two programs taking turns so that both
# see the same load on the machine), their ratio ours / ngspice and the peak memory of each; then per family the
# log-log slope of time against the number of unknowns, a least-squares fit over its sizes. With hyperfine
# installed its median replaces the plain runs' median.
#   compare_scaling.sh BATCH [RUNS] [FAMILY:SIZE...]
# BATCH is voltrace-batch of a Release build. A run that passes TIMEOUT seconds (default 600) is cut and shown
# as such. BATCH_ARGS is added to every run's command line (BATCH_ARGS="--jobs 1": one thread). The default cases are the ones below; a netlist holds at most 16 380 lines, which bounds the sizes.
set -eu
batch=${1:?usage: compare_scaling.sh BATCH [RUNS] [FAMILY:SIZE...]}
runs=${2:-5}
[ $# -ge 2 ] && shift 2 || shift $#
here=$(cd "$(dirname "$0")" && pwd)
limit=${TIMEOUT:-600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases=${*:-"diodechain:100 diodechain:1000 diodechain:8000 railloads:100 railloads:1000 railloads:8000
  ladder:10 ladder:30 ladder:100 ladder:300 ladder:1000 ladder:3000 ladderac:100 ladderac:1000 ladderac:3000
  grid:30 grid:60 grid:90"}

# TIME_SECONDS PEAK_KB of one run, or "timeout" / "failed".
one_run() {
  set +e
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/time" timeout "$limit" "$@" > /dev/null 2> "$work/err" < /dev/null
  status=$?
  end=$(date +%s%N)
  set -e
  if [ $status -eq 124 ]; then echo timeout; elif [ $status -ne 0 ]; then echo failed
  else echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') $(tail -n 1 "$work/time")"; fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs both programs RUNS times, taking turns; prints "OURS_S OURS_KB NG_S NG_KB" (a word in place of a pair
# when a program timed out or failed).
measure() {
  txt=$1 cir=$2
  shift 2
  : > "$work/ours" ; : > "$work/ng"
  i=0
  while [ $i -lt "$runs" ]; do
    # shellcheck disable=SC2086
    one_run "$batch" "$@" "$txt" --format csv ${BATCH_ARGS:-} >> "$work/ours"
    (cd "$work" && one_run ngspice -b "$cir") >> "$work/ng"
    # A program that timed out once is not given the rest of the runs.
    if grep -q 'timeout\|failed' "$work/ours" && grep -q 'timeout\|failed' "$work/ng"; then break; fi
    i=$((i + 1))
  done
  for side in ours ng; do
    if grep -q timeout "$work/$side"; then printf 'timeout - '
    elif grep -q failed "$work/$side"; then printf 'failed - '
    elif command -v hyperfine >/dev/null 2>&1; then
      if [ $side = ours ]; then command="$batch $* $txt --format csv ${BATCH_ARGS:-}"; else command="ngspice -b $cir"; fi
      (cd "$work" && hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/h.json" "$command" >/dev/null 2>&1)
      t=$(sed -n 's/.*"median": *\([0-9.e+-]*\).*/\1/p' "$work/h.json" | head -n 1)
      printf '%s %s ' "$t" "$(awk '{ print $2 }' "$work/$side" | sort -g | tail -n 1)"
    else
      printf '%s %s ' "$(awk '{ print $1 }' "$work/$side" | median)" "$(awk '{ print $2 }' "$work/$side" | sort -g | tail -n 1)"
    fi
  done
  echo
}

printf '%-18s %8s | %10s %10s %8s | %9s %9s\n' case unknowns "ours s" "ngspice s" ratio "ours MB" "ng MB"
: > "$work/table"
for c in $cases; do
  family=${c%%:*} size=${c#*:}
  "$here/make_scale_circuits.sh" "$work" "$family" "$size"
  case $family in
    diodechain | railloads) analysis=dc unknowns=$((size + 1)) ;;
    ladder) analysis=transient unknowns=$((size + 1)) ;;
    ladderac) analysis=frequency unknowns=$((size + 1)) ;;
    grid) analysis=dc unknowns=$((size * size)) ;;
    *) echo "unknown family $family" >&2; exit 2 ;;
  esac
  set -- $(measure "$work/$family-$size.txt" "$family-$size.cir" run "$analysis")
  ours=$1 oursKb=$2 ng=$3 ngKb=$4
  ratio=$(awk -v a="$ours" -v b="$ng" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.3f", a / b; else print "-" }')
  mb() { awk -v k="$1" 'BEGIN { if (k + 0 > 0) printf "%.1f", k / 1024; else print "-" }'; }
  printf '%-18s %8s | %10s %10s %8s | %9s %9s\n' "$c" "$unknowns" "$ours" "$ng" "$ratio" "$(mb "$oursKb")" "$(mb "$ngKb")"
  echo "$family $unknowns $ours $ng" >> "$work/table"
done

echo
echo "log-log slope of time against unknowns (least squares over the sizes measured)"
awk '
  function add(key, unknowns, seconds,    x, y) {
    if (seconds + 0 <= 0) return
    x = log(unknowns); y = log(seconds)
    n[key]++; sx[key] += x; sy[key] += y; sxx[key] += x * x; sxy[key] += x * y
  }
  { add($1 " ours", $2, $3); add($1 " ngspice", $2, $4); families[$1] = 1 }
  END {
    for (f in families) {
      line = sprintf("%-12s", f)
      for (k = 1; k <= 2; k++) {
        key = f (k == 1 ? " ours" : " ngspice")
        if (n[key] >= 2) line = line sprintf("  %s %.2f", k == 1 ? "ours" : "ngspice", (n[key] * sxy[key] - sx[key] * sy[key]) / (n[key] * sxx[key] - sx[key] * sx[key]))
        else line = line sprintf("  %s -", k == 1 ? "ours" : "ngspice")
      }
      print line
    }
  }' "$work/table"
