#!/bin/sh
# Writes the circuits that measure how the solver scales with the circuit's size, each twice into DIR: NAME.txt
# for voltrace-batch and NAME.cir for ngspice, with the same elements and the same analysis. The supply rail is
# the first node named after the reference, so in node-number order it is eliminated first: the order that
# fills every row below it. A netlist holds at most 16 380 lines, which bounds the sizes: 8189 stages, loads or
# sections, a grid of 90 x 90. Calling a subcircuit of many stages does not lift the bound: the flattened
# circuit is held to the same 16 380 lines (and to 32 767 nodes), so 10 000 or 100 000 stages cannot be built.
#   make_scale_circuits.sh DIR FAMILY SIZE...
# FAMILY (NAME is FAMILY-SIZE):
#   diodechain  DC: a chain of N diodes from node kN down to ground (k0), every node fed from the 5 V rail
#               through its own 10k
#   railloads   DC: N loads, each 10k from the rail to its own node and 10k from there to ground
#   ladder      transient of the RC ladder of N sections (1k, 1n), 1000 steps of 1 ns
#   ladderac    frequency response of the same ladder, 1000 points from 1 kHz to 1 MHz
#   grid        DC of an N x N grid of 1 Ohm resistors fed at one corner, grounded through 1 Ohm at the other
set -eu
dir=${1:?usage: make_scale_circuits.sh DIR FAMILY SIZE...}
family=${2:?usage: make_scale_circuits.sh DIR FAMILY SIZE...}
shift 2
mkdir -p "$dir"

for n in "$@"; do
  awk -v family="$family" -v n="$n" -v txt="$dir/$family-$n.txt" -v cir="$dir/$family-$n.cir" '
  function op() {
    printf ".control\nop\nquit\n.endc\n.end\n" > cir
  }
  BEGIN {
    if (family == "diodechain") {
      print "CVSource V1 0 rail 5" > txt
      print "* rail-fed chain of " n " diode stages" > cir
      print "V1 rail 0 DC 5" > cir
      print ".model DD D(IS=1e-14)" > cir
      for (i = 1; i <= n; i++) {
        below = i == 1 ? "0" : "k" (i - 1)
        printf "Resistor RS%d rail k%d 10k\nDiode D%d k%d %s\n", i, i, i, i, below > txt
        printf "RS%d rail k%d 10k\nD%d k%d %s DD\n", i, i, i, i, below > cir
      }
      printf ".PROBE V(k%d,0)\n", n > txt
      op()
    } else if (family == "railloads") {
      print "CVSource V1 0 rail 5" > txt
      print "* rail feeding " n " resistive loads" > cir
      print "V1 rail 0 DC 5" > cir
      for (i = 1; i <= n; i++) {
        printf "Resistor RA%d rail m%d 10k\nResistor RB%d m%d 0 10k\n", i, i, i, i > txt
        printf "RA%d rail m%d 10k\nRB%d m%d 0 10k\n", i, i, i, i > cir
      }
      printf ".PROBE V(m%d,0)\n", n > txt
      op()
    } else if (family == "ladder" || family == "ladderac") {
      if (family == "ladder") print "CVSource V1 0 n0 1" > txt
      else print "VGen V1 0 n0 1 Sine 1k" > txt
      print "* RC ladder of " n " sections" > cir
      if (family == "ladder") print "V1 n0 0 DC 1" > cir
      else print "V1 n0 0 DC 0 AC 1" > cir
      for (i = 1; i <= n; i++) {
        printf "Resistor R%d n%d n%d 1k\nCapacitor C%d n%d 0 1n\n", i, i - 1, i, i, i > txt
        printf "R%d n%d n%d 1k\nC%d n%d 0 1n\n", i, i - 1, i, i, i > cir
      }
      if (family == "ladder") {
        printf ".TIME 0 1u 1n\n.PROBE V(n%d,0)\n", n > txt
        printf ".options method=trap\n.save v(n%d)\n.tran 1n 1u 0 1n uic\n", n > cir
        printf ".control\nrun\nquit\n.endc\n.end\n" > cir
      } else {
        printf ".FREQ 1k 1M 1k 999\n.PROBE V(n%d,0)\n", n > txt
        printf ".save v(n%d)\n.ac lin 1000 1k 1meg\n", n > cir
        printf ".control\nrun\nquit\n.endc\n.end\n" > cir
      }
    } else if (family == "grid") {
      print "CVSource V1 0 g1_1 1" > txt
      print "* " n " x " n " resistor grid" > cir
      print "V1 g1_1 0 DC 1" > cir
      for (i = 1; i <= n; i++) {
        for (j = 1; j <= n; j++) {
          if (j < n) {
            printf "Resistor RH%d_%d g%d_%d g%d_%d 1\n", i, j, i, j, i, j + 1 > txt
            printf "RH%d_%d g%d_%d g%d_%d 1\n", i, j, i, j, i, j + 1 > cir
          }
          if (i < n) {
            printf "Resistor RV%d_%d g%d_%d g%d_%d 1\n", i, j, i, j, i + 1, j > txt
            printf "RV%d_%d g%d_%d g%d_%d 1\n", i, j, i, j, i + 1, j > cir
          }
        }
      }
      printf "Resistor RG g%d_%d 0 1\n.PROBE V(g%d_%d,0)\n", n, n, int(n / 2), int(n / 2) > txt
      printf "RG g%d_%d 0 1\n", n, n > cir
      op()
    } else {
      print "make_scale_circuits.sh: unknown family " family > "/dev/stderr"
      exit 2
    }
  }'
done
