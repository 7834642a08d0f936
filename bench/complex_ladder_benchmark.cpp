// The complex factorization on its own, as a frequency sweep drives it: an RC ladder of N sections (G
// tridiagonal, S = ωC on the diagonal) factored and solved at 1000 frequencies, each point refactoring over
// the kept slots. Prints, for the fastest of `--repeat` sweeps (default 7), the nanoseconds per unknown and
// point of Factor, of SolveFor after it, and of FactorAndSolve, which does both in one pass.
//
//   complex_ladder_benchmark [--sections N] [--repeat R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "numeric/complex_factorization.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace {

using voltrace::numeric::ComplexFactorization;
using voltrace::numeric::Extended;
using voltrace::numeric::SparseIndex;
using voltrace::numeric::SparseMatrix;
using voltrace::numeric::SparseRow;

constexpr int kPoints = 1000;

struct Ladder {
  SparseMatrix g;
  SparseMatrix s;
  SparseRow rhsRe;
  SparseRow rhsIm;
  SparseIndex order;
};

// Sections of 1 kΩ in series and 1 nF to ground, fed at node 1 by a current source across 1 kΩ.
Ladder MakeLadder(int sections) {
  Ladder l;
  l.order = static_cast<SparseIndex>(sections + 1);
  for (SparseIndex k = 1; k <= l.order; ++k) {
    l.g.SetMatrixEntry(k, k, k == l.order ? 1e-3L : 2e-3L);
    if (k > 1) l.g.SetMatrixEntry(k, static_cast<SparseIndex>(k - 1), -1e-3L);
    if (k < l.order) l.g.SetMatrixEntry(k, static_cast<SparseIndex>(k + 1), -1e-3L);
    l.s.SetMatrixEntry(k, k, k == 1 ? 0 : 1e-9L);
  }
  l.rhsRe.SetEntry(1, 1e-3L);
  return l;
}

void SetFrequency(Ladder& l, int point) {
  const Extended omega = 6283.185307179586L * (1 + point);
  for (SparseIndex k = 2; k <= l.order; ++k) l.s.SetMatrixEntry(k, k, omega * 1e-9L);
}

}  // namespace

int main(int argc, char** argv) {
  int sections = 1000;
  int repeat = 7;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sections") == 0 && i + 1 < argc) {
      sections = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: complex_ladder_benchmark [--sections N] [--repeat R]\n");
      return 2;
    }
  }
  Ladder ladder = MakeLadder(sections);
  ComplexFactorization twoCalls;
  ComplexFactorization oneCall;
  SparseRow xRe;
  SparseRow xIm;
  double factor = 1e30;
  double solve = 1e30;
  double both = 1e30;
  Extended checksum = 0;
  using Clock = std::chrono::steady_clock;
  for (int r = 0; r < repeat; ++r) {
    double factorSweep = 0;
    double solveSweep = 0;
    double bothSweep = 0;
    for (int p = 0; p < kPoints; ++p) {
      SetFrequency(ladder, p);
      const auto t0 = Clock::now();
      if (!twoCalls.Factor(ladder.g, ladder.s, ladder.order)) return 1;
      const auto t1 = Clock::now();
      if (!twoCalls.SolveFor(ladder.g, ladder.s, ladder.rhsRe, ladder.rhsIm, xRe, xIm)) return 1;
      const auto t2 = Clock::now();
      if (!oneCall.FactorAndSolve(ladder.g, ladder.s, ladder.order, ladder.rhsRe, ladder.rhsIm, xRe, xIm)) return 1;
      const auto t3 = Clock::now();
      factorSweep += std::chrono::duration<double>(t1 - t0).count();
      solveSweep += std::chrono::duration<double>(t2 - t1).count();
      bothSweep += std::chrono::duration<double>(t3 - t2).count();
      checksum += xRe.GetEntry(ladder.order);
    }
    factor = std::min(factor, factorSweep);
    solve = std::min(solve, solveSweep);
    both = std::min(both, bothSweep);
  }
  const double scale = 1e9 / kPoints / ladder.order;
  std::printf("%d sections, %d points: ns per unknown and point: Factor %.1f, SolveFor %.1f, FactorAndSolve %.1f"
              " (checksum %.6Le)\n",
              sections, kPoints, factor * scale, solve * scale, both * scale, checksum);
  return 0;
}
