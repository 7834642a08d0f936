# Compares two outputs of the same run number by number: awk -f compare_numbers.awk OLD NEW
# The text between numbers must be the same and so must the count of lines. Two numbers agree when
# |a - b| <= ABSOLUTE or |a - b| <= RELATIVE * max(|a|, |b|) (set with -v; 1e-15 and 1e-12 by default), or when
# both are printed to the same last digit and differ by one unit in it (a log rounds its numbers).
# Prints one line: "same", or "rounding MAXREL MAXABS PRINTED", or "different MAXREL MAXABS WHERE", where
# MAXREL and MAXABS are the largest relative and absolute differences met (in a different output, over the
# numbers compared until the text itself differed), PRINTED counts numbers that differ in their last printed
# digit only (those are left out of MAXREL and MAXABS) and WHERE is the first place beyond the bounds.
BEGIN {
  if (RELATIVE == "") RELATIVE = 1e-12
  if (ABSOLUTE == "") ABSOLUTE = 1e-15
  number = "[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?"
  maxRel = 0; maxAbs = 0; printed = 0; exact = 1; bad = ""
  oldCount = 0; newCount = 0
  while ((getline line < ARGV[1]) > 0) oldLine[++oldCount] = line
  ARGV[1] = ""
}

function abs(x) { return x < 0 ? -x : x }

# One unit in the last digit of the number as written.
function lastDigit(text,    mantissa, exponent, at, digits) {
  mantissa = text; exponent = 0
  at = match(mantissa, /[eE]/)
  if (at > 0) { exponent = substr(mantissa, at + 1) + 0; mantissa = substr(mantissa, 1, at - 1) }
  at = index(mantissa, ".")
  digits = at > 0 ? length(mantissa) - at : 0
  return 10 ^ (exponent - digits)
}

function compareLine(old, new, where,    a, b, d, m) {
  while (!textDiffers) {
    if (!match(old, number)) { if (old != new) Differs(where); return }
    oldText = substr(old, RSTART, RLENGTH); oldBefore = substr(old, 1, RSTART - 1); old = substr(old, RSTART + RLENGTH)
    if (!match(new, number)) { Differs(where); return }
    newText = substr(new, RSTART, RLENGTH); newBefore = substr(new, 1, RSTART - 1); new = substr(new, RSTART + RLENGTH)
    if (oldBefore != newBefore) { Differs(where); return }
    if (oldText == newText) continue
    exact = 0
    a = oldText + 0; b = newText + 0
    d = abs(a - b); m = abs(a) > abs(b) ? abs(a) : abs(b)
    if (lastDigit(oldText) == lastDigit(newText) && d <= 1.000001 * lastDigit(oldText) &&
        !(d <= ABSOLUTE || d <= RELATIVE * m)) {
      printed++
      continue
    }
    if (d > maxAbs) maxAbs = d
    if (m > 0 && d / m > maxRel) maxRel = d / m
    if (!(d <= ABSOLUTE || d <= RELATIVE * m) && bad == "") bad = where ": " oldText " / " newText
  }
}

# Text that differs ends the comparison: the numbers after it no longer pair up.
function Differs(where) {
  textDiffers = 1
  if (bad == "") bad = where
}

{ newCount = FNR; if (FNR <= oldCount) compareLine(oldLine[FNR], $0, "line " FNR) }

END {
  if (bad == "" && oldCount != newCount) bad = "line count " oldCount " / " newCount
  if (bad != "") printf "different %.3g %.3g %s\n", maxRel, maxAbs, bad
  else if (exact) print "same"
  else printf "rounding %.3g %.3g %d\n", maxRel, maxAbs, printed
}
