#!/usr/bin/env bash
# voltrace-batch's circuit subcommands, run as a user runs them: list, convert both ways, nodes, explode,
# and the error reports of bad input.
set -u
batch="$1"
examples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # description, then a command that must succeed
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# list of a netlist text shows every line and the three settings lines
"$batch" list "$examples/divider.txt" > "$work/divider.lst" 2> "$work/err"
check "list exits 0" test $? -eq 0
check "list shows the resistor line" grep -q $'^Resistor,R1,p1:in,p2:out,v=10.00k,%=1.00\r$' "$work/divider.lst"
check "list ends with the settings lines" bash -c "tail -3 '$work/divider.lst' | head -1 | grep -q '^.FREQ'"
check "list writes the probe line" grep -q $'^.PROBE,V(out,0)\r$' "$work/divider.lst"

# convert to a network file and back gives the same listing
"$batch" convert "$examples/divider.txt" "$work/divider.CMP"
check "convert to a network file" test -s "$work/divider.CMP"
"$batch" list "$work/divider.CMP" > "$work/again.lst"
check "a network file lists as its source did" cmp -s "$work/divider.lst" "$work/again.lst"
"$batch" convert "$work/divider.CMP" "$work/back.lst"
check "convert back to the list form" cmp -s "$work/divider.lst" "$work/back.lst"

# nodes and explode of a circuit with subcircuit calls
check "nodes counts the flattened circuit" test "$("$batch" nodes "$examples/two_stage_filter.txt")" = "3"
"$batch" explode "$examples/two_stage_filter.txt" > "$work/exploded.lst"
check "explode prefixes the called lines" grep -q '^Resistor,X1.R,p1:in,p2:mid' "$work/exploded.lst"
check "explode leaves no call" bash -c "! grep -q '^X,' '$work/exploded.lst'"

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

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
