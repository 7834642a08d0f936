#!/usr/bin/env bash
# voltrace-batch's circuit subcommands, run as a user runs them: list, convert both ways, nodes, explode,
# the error reports of bad input, a sweep run in pieces and merged; the line ends of standard output and of
# files, the CSV header and --points of a run; --help and --version of both programs and the manual pages.
set -u
batch="$1"
examples="$2"
docs="$3"
data="$4"
desktop="$5"
man="$6"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # description, then a command that must succeed
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# list of a netlist text shows every line and the three settings lines
"$batch" list "$examples/divider.lst" > "$work/divider.lst" 2> "$work/err"
check "list exits 0" test $? -eq 0
check "list shows the resistor line" grep -q '^Resistor,R1,p1:in,p2:out,v=10.00k,%=1.00$' "$work/divider.lst"
check "list on standard output ends its lines with LF alone" bash -c "! grep -q $'\r' '$work/divider.lst'"
check "list ends with the settings lines" bash -c "tail -3 '$work/divider.lst' | head -1 | grep -q '^.FREQ'"
check "list writes the probe line" grep -q '^.PROBE,V(out,0)$' "$work/divider.lst"

# convert to a network file and back gives the same listing
"$batch" convert "$examples/divider.lst" "$work/divider.CMP"
check "convert to a network file" test -s "$work/divider.CMP"
"$batch" list "$work/divider.CMP" > "$work/again.lst"
check "a network file lists as its source did" cmp -s "$work/divider.lst" "$work/again.lst"
"$batch" convert "$work/divider.CMP" "$work/back.lst"
check "convert back to the list form" bash -c "tr -d '\r' < '$work/back.lst' | cmp -s '$work/divider.lst' -"
check "the list form in a file keeps CR LF" test "$(grep -c $'\r$' "$work/back.lst")" -eq "$(wc -l < "$work/back.lst")"

# nodes and explode of a circuit with subcircuit calls
check "nodes counts the flattened circuit" test "$("$batch" nodes "$examples/two_stage_filter.lst")" = "3"
"$batch" explode "$examples/two_stage_filter.lst" > "$work/exploded.lst"
check "explode prefixes the called lines" grep -q '^Resistor,X1.R,p1:in,p2:mid' "$work/exploded.lst"
check "explode leaves no call" bash -c "! grep -q '^X,' '$work/exploded.lst'"

# every example of the netlist guide lists the same before and after a trip through a network file
awk -v dir="$work" '/^```netlist$/ {n++; out=dir "/doc" n ".txt"; inside=1; next} /^```$/ {inside=0} inside {print > out}' \
  "$docs/netlist.md"
for doc in "$work"/doc*.txt; do
  name="$(basename "$doc" .txt)"
  "$batch" list "$doc" > "$work/$name.lst" 2> "$work/$name.err" && "$batch" convert "$doc" "$work/$name.cmp" 2>> "$work/$name.err" &&
    "$batch" list "$work/$name.cmp" > "$work/$name.again"
  check "guide example $name survives a network file" cmp -s "$work/$name.lst" "$work/$name.again"
  # The only message allowed is the notice that a default probe was chosen.
  check "guide example $name lists without messages" bash -c "! grep -v 'No valid probes enabled' '$work/$name.err'"
done

# a line of every type, with a library call of a library file found through the library folder (the
# current directory by default) and extension
cp "$data/every_type.txt" "$work/every_type.txt"
(cd "$work" && "$batch" convert "$data/lib1.txt" lib1.LIB 2> /dev/null)
check "convert writes a library file" test -s "$work/lib1.LIB"
(cd "$work" && "$batch" list every_type.txt > every.lst 2> every.err && "$batch" convert every_type.txt every.cmp \
  2>> every.err && "$batch" list every.cmp > every.again 2>> every.err)
check "every type lists, converts and lists again" test -s "$work/every.lst"
check "every type survives a network file" cmp -s "$work/every.lst" "$work/every.again"
check "every type keeps its line count" test "$(grep -c . "$work/every.lst")" -eq 38
(cd "$work" && "$batch" explode every_type.txt > every.exploded 2>> every.err)
check "explode expands the library call" grep -q '^Resistor,U1.R2,p1:b,p2:0' "$work/every.exploded"
check "explode expands the subcircuit call" grep -q '^Resistor,X1.R,p1:a,p2:b' "$work/every.exploded"
check "every type needs no message but the default probe" bash -c "! grep -v 'No valid probes' '$work/every.err'"

# bad input: a syntax error is reported with its place, exit status 1
printf 'CVSource V1 0 in 5\r\nResistor R1 in out 10pF\r\n' > "$work/bad.txt"
"$batch" list "$work/bad.txt" > /dev/null 2> "$work/err"
check "a syntax error exits 1" test $? -eq 1
check "a syntax error names file, line and column" grep -q "bad.txt:2:20: .*'10pF'" "$work/err"

"$batch" list "$work/missing.txt" > /dev/null 2> "$work/err"
check "a missing file exits 1" test $? -eq 1

head -c 40 "$work/divider.CMP" > "$work/cut.cmp"
"$batch" list "$work/cut.cmp" > /dev/null 2> "$work/err"
check "a truncated network file exits 1" test $? -eq 1
check "a truncated network file gets the load message" grep -q "Unable to load network" "$work/err"

# a Monte Carlo sweep in two pieces, on two processes as a scheduler would run them, merged into the whole
sweep=(run dc "$examples/bridge_amplifier.lst" --sweep monte-carlo --tolerance --runs 12 --format json)
"$batch" "${sweep[@]}" --jobs 3 > "$work/whole.json"
"$batch" "${sweep[@]}" --run-range 7:12 --jobs 2 > "$work/second.json" &
"$batch" "${sweep[@]}" --run-range 1:6 --jobs 1 > "$work/first.json"
wait $!
check "run-range pieces run" test -s "$work/first.json" -a -s "$work/second.json"
"$batch" merge "$work/merged.json" "$work/second.json" "$work/first.json"
check "merge exits 0" test $? -eq 0
check "the merged pieces are the whole sweep" cmp -s "$work/merged.json" "$work/whole.json"
"$batch" merge "$work/refused.json" "$work/first.json" "$work/first.json" 2> "$work/err"
check "overlapping pieces exit 1" test $? -eq 1
check "overlapping pieces are named" grep -q "run ranges overlap: .*first.json (1:6)" "$work/err"
check "a refused merge writes nothing" test ! -e "$work/refused.json"
"$batch" "${sweep[@]}" --run-range 5:13 > /dev/null 2> "$work/err"
check "a range beyond the sweep exits 1" test $? -eq 1
"$batch" "${sweep[@]}" --jobs 0 > /dev/null 2> "$work/err"
check "--jobs 0 exits 1" test $? -eq 1

# a run's log on standard output has LF, its --log file CR LF; the CSV header says each column's unit
"$batch" run dc "$examples/divider.lst" --log "$work/dc.log" > "$work/dc.out"
check "the log on standard output has no CR" bash -c "! grep -q $'\r' '$work/dc.out'"
check "the log file keeps CR LF" grep -q $'^;Analysis completed\r$' "$work/dc.log"
check "the log file holds the same lines" bash -c "tr -d '\r' < '$work/dc.log' | cmp -s '$work/dc.out' -"
"$batch" run transient "$examples/rectifier.lst" --format csv --points 11 > "$work/points.csv"
check "the transient CSV header carries the units" test "$(head -1 "$work/points.csv")" = \
  "run,temperature,time seconds,out-0 volts,in-0 volts"
check "--points 11 gives 11 rows" test "$(wc -l < "$work/points.csv")" -eq 12
check "--points spaces the rows evenly" awk -F, 'NR > 1 && ($3 < (NR - 2) * 5e-4 - 2e-7 || $3 > (NR - 2) * 5e-4 + 2e-7) {bad = 1} END {exit bad}' "$work/points.csv"
"$batch" run transient "$examples/rectifier.lst" --format csv --every-step > "$work/every.csv"
check "--every-step gives every one of the 5000 steps and t = 0" test "$(wc -l < "$work/every.csv")" -eq 5002
"$batch" run transient "$examples/rectifier.lst" --points 11 > /dev/null 2> "$work/err"
check "--points with the log format exits 1" test $? -eq 1
"$batch" run frequency "$examples/rlc_bandpass.lst" --format csv --option db=on > "$work/volts.csv"
"$batch" run frequency "$examples/rlc_bandpass.lst" --format csv --option db=on --values plot > "$work/db.csv"
check "the CSV holds the log's volts by default" test "$(head -1 "$work/volts.csv")" = \
  "run,temperature,frequency Hz,out-0 volts,out-0 phase degrees"
check "--values plot holds the plot's dB" test "$(head -1 "$work/db.csv")" = \
  "run,temperature,frequency Hz,out-0 dB,out-0 phase degrees"

"$batch" run transient "$examples/rectifier.lst" --format csv --png "$work/plot.png" > /dev/null
check "--png writes a PNG image" test "$(head -c 8 "$work/plot.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a"

# both programs answer --help and --version on standard output and exit 0, the desktop one without a display
for program in "$batch" "$desktop"; do
  name="$(basename "$program")"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$program" --help > "$work/help" 2> "$work/err"
  check "$name --help exits 0" test $? -eq 0
  check "$name --help prints its usage" grep -qi '^usage: *'"$name" "$work/help"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$program" --version > "$work/version" 2> "$work/err"
  check "$name --version exits 0" test $? -eq 0
  check "$name --version names itself" grep -q "^$name 0\.1" "$work/version"
  check "$name's manual page is made from its help" grep -q -- '--version' "$man/$name.1"
done
check "the runner's manual page has every subcommand" \
  bash -c "for s in LIST CONVERT NODES EXPLODE RUN MERGE REMOTE; do grep -q \"^.SH \$s\" '$man/voltrace-batch.1' || exit 1; done"
check "the runner's manual page has the run options" grep -q -- '--every-step' "$man/voltrace-batch.1"
check "the bash completion file parses" bash -n "$(dirname "$0")/../../share/voltrace-batch.bash-completion"

# the spectrum of the rectifier's transient, from its log alone (no circuit file), and a quiescent sweep
"$batch" run transient "$examples/rectifier.lst" --log "$work/rect.log" --quiet > /dev/null
"$batch" run fourier --data "$work/rect.log" --option db=off --format csv --quiet > "$work/spectrum.csv"
check "fourier --data runs without a circuit" test $? -eq 0
check "the spectrum's CSV names the imported file" grep -q "^frequency Hz,File-.*rect.log volts," "$work/spectrum.csv"
"$batch" run fourier "$examples/rectifier.lst" --format log --quiet > "$work/spectrum.log"
check "fourier of a circuit runs its transient first" grep -q '^;Fourier dump$' "$work/spectrum.log"
"$batch" run quiescent-sweep "$examples/bridge_amplifier.lst" --sweep monte-carlo --tolerance --runs 4 \
  --format json --quiet > "$work/qsweep.json"
check "a quiescent sweep runs one run per point" test "$(grep -c '"point"' "$work/qsweep.json")" -eq 4

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
