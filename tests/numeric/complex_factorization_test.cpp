#include "numeric/complex_factorization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "numeric/gaussian_elimination.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric {
namespace {

using Dense = std::vector<std::vector<std::complex<long double>>>;

struct Parts {
  SparseMatrix re;
  SparseMatrix im;
};

// Zeros are left out of either part.
Parts Split(const Dense& a) {
  Parts p;
  for (std::size_t r = 0; r < a.size(); ++r) {
    for (std::size_t c = 0; c < a[r].size(); ++c) {
      p.re.SetMatrixEntry(static_cast<SparseIndex>(r + 1), static_cast<SparseIndex>(c + 1), a[r][c].real());
      p.im.SetMatrixEntry(static_cast<SparseIndex>(r + 1), static_cast<SparseIndex>(c + 1), a[r][c].imag());
    }
  }
  return p;
}

SparseRow Vector(const std::vector<Extended>& values) {
  SparseRow v;
  for (std::size_t i = 0; i < values.size(); ++i) v.SetEntry(static_cast<SparseIndex>(i + 1), values[i]);
  return v;
}

// The real form [G -S; S G] [xr; xi] = [br; bi], solved by the real elimination.
SolveOutcome SolveStacked(const Parts& p, const SparseRow& br, const SparseRow& bi, SparseIndex n, SparseRow& xr,
                          SparseRow& xi) {
  const auto n2 = static_cast<SparseIndex>(2 * n);
  SparseMatrix w;
  CopyBlockNew(w, p.re, 1, n, 1, n, false);
  CopyBlockSet(w, p.im, 1, n, static_cast<SparseIndex>(n + 1), n2, true);
  CopyBlockNew(w, p.im, static_cast<SparseIndex>(n + 1), n2, 1, n, false);
  CopyBlockSet(w, p.re, static_cast<SparseIndex>(n + 1), n2, static_cast<SparseIndex>(n + 1), n2, false);
  VectorToColumn(w, br, 1, n, static_cast<SparseIndex>(n2 + 1), false);
  VectorToColumn(w, bi, static_cast<SparseIndex>(n + 1), n2, static_cast<SparseIndex>(n2 + 1), false);
  const SolveOutcome outcome = Solve(w, n2, static_cast<SparseIndex>(n2 + 1));
  xr.ClearVector();
  xi.ClearVector();
  ColumnToVector(xr, w, static_cast<SparseIndex>(n2 + 1), 1, n);
  ColumnToVector(xi, w, static_cast<SparseIndex>(n2 + 1), static_cast<SparseIndex>(n + 1), n2);
  return outcome;
}

// Within rounding of the largest unknown: a ladder's far nodes hold values far below it.
void ExpectClose(const SparseRow& actual, const SparseRow& expected, SparseIndex n) {
  Extended largest = 0;
  for (SparseIndex i = 1; i <= n; ++i) largest = std::max(largest, std::fabs(expected.GetEntry(i)));
  for (SparseIndex i = 1; i <= n; ++i) {
    EXPECT_LE(std::fabs(actual.GetEntry(i) - expected.GetEntry(i)), 1e-17L * largest) << "unknown " << i;
  }
}

// Agrees with the real form on circuits of the kinds the analyses build: a zero diagonal (a voltage source's
// branch), a purely imaginary one, rows that need exchanging.
TEST(ComplexFactorization, AgreesWithTheRealForm) {
  using C = std::complex<long double>;
  const std::vector<Dense> cases = {
      {{C(2, 1), C(-1, 0)}, {C(-1, 0), C(3, -2)}},
      {{C(0, 0), C(1, 0), C(0, 0)}, {C(1, 0), C(1e-3L, 1e-6L), C(-1e-3L, 0)}, {C(0, 0), C(-1e-3L, 0), C(1e-3L, 2e-7L)}},
      {{C(0, 1e-9L), C(0, -1e-9L), C(0, 0), C(5, 0)},
       {C(0, -1e-9L), C(1e-3L, 1e-9L), C(-1e-3L, 0), C(0, 0)},
       {C(0, 0), C(-1e-3L, 0), C(2e-3L, -4e-2L), C(0, 0)},
       {C(1, 0), C(0, 0), C(0, 0), C(0, 0)}},
  };
  for (const Dense& a : cases) {
    const auto n = static_cast<SparseIndex>(a.size());
    const Parts p = Split(a);
    std::vector<Extended> re(n);
    std::vector<Extended> im(n);
    for (SparseIndex i = 0; i < n; ++i) {
      re[i] = 1 + i;
      im[i] = 0.5L - i;
    }
    const SparseRow br = Vector(re);
    const SparseRow bi = Vector(im);
    SparseRow expectedRe;
    SparseRow expectedIm;
    ASSERT_TRUE(SolveStacked(p, br, bi, n, expectedRe, expectedIm));
    ComplexFactorization f;
    ASSERT_TRUE(f.Factor(p.re, p.im, n));
    SparseRow xr;
    SparseRow xi;
    ASSERT_TRUE(f.SolveFor(p.re, p.im, br, bi, xr, xi));
    ExpectClose(xr, expectedRe, n);
    ExpectClose(xi, expectedIm, n);
  }
}

// The solution of a dense complex system by elimination in 128-bit binary floating point: a reference some
// fifteen digits beyond what the 80-bit solves can reach.
std::vector<std::complex<__float128>> ReferenceSolution(const Dense& a,
                                                        const std::vector<std::complex<long double>>& b) {
  using Q = std::complex<__float128>;
  const std::size_t n = a.size();
  std::vector<std::vector<Q>> m(n, std::vector<Q>(n + 1));
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) m[r][c] = Q(a[r][c].real(), a[r][c].imag());
    m[r][n] = Q(b[r].real(), b[r].imag());
  }
  const auto size = [](const Q& z) { return z.real() * z.real() + z.imag() * z.imag(); };
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    for (std::size_t r = k + 1; r < n; ++r) {
      if (size(m[r][k]) > size(m[pivot][k])) pivot = r;
    }
    std::swap(m[k], m[pivot]);
    for (std::size_t r = k + 1; r < n; ++r) {
      const Q factor = m[r][k] / m[k][k];
      for (std::size_t c = k; c <= n; ++c) m[r][c] -= factor * m[k][c];
    }
  }
  std::vector<Q> x(n);
  for (std::size_t r = n; r-- > 0;) {
    Q sum = m[r][n];
    for (std::size_t c = r + 1; c < n; ++c) sum -= m[r][c] * x[c];
    x[r] = sum / m[r][r];
  }
  return x;
}

// A node tied to the rest by a 1e5 conductance alone (a transistor's internal node through its terminal
// resistance) besides 1e-11 leaks, a transconductance and small capacitances: the next pivot is what is left
// of the large entries after cancellation, so an unrefined solve keeps only part of the digits; the refined
// one must agree with the reference to the last bits.
TEST(ComplexFactorization, RefinesPivotsLeftByCancellation) {
  using C = std::complex<long double>;
  constexpr long double kTie = 1e5L;
  constexpr long double kLeak = 1e-11L;
  constexpr long double kGm = 0.0537L;
  const long double omega = 2 * 3.14159265358979323846L * 1234.5L;
  const Dense a = {
      {C(kTie + kLeak, 0), C(-kTie, 0), C(0, 0)},
      {C(-kTie, 0), C(kTie + 1e-3L, omega * 20e-12L), C(-1e-3L, -omega * 8e-12L)},
      {C(kGm, 0), C(-1e-3L - kGm, -omega * 8e-12L), C(1e-3L + 1 / 4.7e3L, omega * 1e-6L)},
  };
  const std::vector<C> b = {C(1e-6L, 0), C(0, 0), C(1e-3L, 0)};
  const auto exact = ReferenceSolution(a, b);
  const Parts p = Split(a);
  const SparseRow br = Vector({b[0].real(), 0, b[2].real()});
  ComplexFactorization f;
  ASSERT_TRUE(f.Factor(p.re, p.im, 3));
  EXPECT_TRUE(f.Refines());
  SparseRow xr;
  SparseRow xi;
  ASSERT_TRUE(f.SolveFor(p.re, p.im, br, SparseRow{}, xr, xi));
  SparseRow stackedRe;
  SparseRow stackedIm;
  ASSERT_TRUE(SolveStacked(p, br, SparseRow{}, 3, stackedRe, stackedIm));
  long double refined = 0;
  long double unrefined = 0;
  for (SparseIndex i = 1; i <= 3; ++i) {
    const std::complex<long double> e(static_cast<long double>(exact[i - 1].real()),
                                      static_cast<long double>(exact[i - 1].imag()));
    const long double scale = std::abs(e);
    refined = std::max(refined, std::abs(C(xr.GetEntry(i), xi.GetEntry(i)) - e) / scale);
    unrefined = std::max(unrefined, std::abs(C(stackedRe.GetEntry(i), stackedIm.GetEntry(i)) - e) / scale);
  }
  EXPECT_LT(refined, 1e-18L);
  EXPECT_GT(unrefined, 1e-15L) << "the real form, unrefined, must show what the cancellation costs";
}

// A column is refused when every entry has both parts below the threshold, whatever its modulus: the real form
// offers the same numbers as pivots and refuses the same columns.
TEST(ComplexFactorization, SmallPivotVerdictsAreThoseOfTheRealForm) {
  using C = std::complex<long double>;
  const std::vector<C> entries = {C(0.8e-25L, 0.8e-25L), C(1e-25L, 0), C(0, 1e-25L), C(0.99e-25L, -0.5e-25L),
                                  C(-2e-25L, 1e-40L)};
  for (const C entry : entries) {
    SCOPED_TRACE(static_cast<double>(entry.real()));
    SCOPED_TRACE(static_cast<double>(entry.imag()));
    const Parts p = Split({{C(1, 0), C(0, 0)}, {C(0, 0), entry}});
    SparseRow xr;
    SparseRow xi;
    const SolveOutcome real = SolveStacked(p, Vector({1, 1}), SparseRow{}, 2, xr, xi);
    ComplexFactorization f;
    const SolveOutcome complex = f.Factor(p.re, p.im, 2);
    EXPECT_EQ(complex.Succeeded(), real.Succeeded());
    if (!complex) {
      EXPECT_EQ(complex.status, SolveStatus::kSmallPivot);
      EXPECT_EQ(complex.row, 2);
      EXPECT_FALSE(f.Valid());
    }
  }
}

TEST(ComplexFactorization, MissingRowsAreTheRealFormsLowestMissingNode) {
  // Node 2 has an imaginary part alone: its real row exists through S, its imaginary row through S's row.
  Parts p;
  p.re.SetMatrixEntry(1, 1, 1);
  p.re.SetMatrixEntry(3, 3, 1);
  p.im.SetMatrixEntry(2, 2, 1);
  ComplexFactorization f;
  EXPECT_TRUE(f.Factor(p.re, p.im, 3));
  // Node 3 then loses its only entry while G keeps an empty row: its imaginary row is missing.
  p.re.SetMatrixEntry(3, 3, 0);
  EXPECT_EQ(f.Factor(p.re, p.im, 3), (SolveOutcome{SolveStatus::kMissingRow, 3}));
  EXPECT_FALSE(f.Valid());
  // Node 4, without a row in either part, lacks its real row, which the real form numbers first.
  EXPECT_EQ(f.Factor(p.re, p.im, 4), (SolveOutcome{SolveStatus::kMissingRow, 4}));
}

// New values over the same pattern are factored over the kept slots, with the bits of a fresh factorization;
// values that move a pivot, and a changed pattern, are factored afresh and still solve.
TEST(ComplexFactorization, RefactorsOverTheKeptSlotsWhilePivotsHold) {
  constexpr SparseIndex kN = 40;
  // A chain, but for a diagonal entry at node `at` (a small one moves that step's pivot to the next row).
  const auto ladder = [](Extended omega, Extended diagonal, SparseIndex at) {
    Parts p;
    for (SparseIndex i = 1; i <= kN; ++i) {
      p.re.SetMatrixEntry(i, i, i == at ? diagonal : 2e-3L);
      p.im.SetMatrixEntry(i, i, omega * 1e-9L);
      if (i > 1) {
        p.re.SetMatrixEntry(i, static_cast<SparseIndex>(i - 1), -1e-3L);
        p.re.SetMatrixEntry(static_cast<SparseIndex>(i - 1), i, -1e-3L);
      }
    }
    return p;
  };
  const SparseRow b = Vector({1e-3L});
  ComplexFactorization kept;
  // The same, each point factored and solved in one call.
  ComplexFactorization keptAndSolved;
  int refactored = 0;
  struct Point {
    Extended omega;
    Extended diagonal;
    SparseIndex at;
  };
  // 1e-12 at node 1 makes row 2 the larger in column 1, at node 20 row 21 in column 20 (midway along the
  // chain); a new entry changes the pattern.
  for (const Point point : {Point{1e3L, 2e-3L, 1}, Point{1e5L, 2e-3L, 1}, Point{1e6L, 2e-3L, 1},
                            Point{1e3L, 1e-12L, 1}, Point{1e4L, 1e-12L, 1}, Point{1e4L, 2e-3L, 1},
                            Point{1e4L, 1e-12L, 20}, Point{1e5L, 1e-12L, 20}, Point{1e3L, 2e-3L, 1}}) {
    SCOPED_TRACE(static_cast<double>(point.omega));
    Parts p = ladder(point.omega, point.diagonal, point.at);
    ASSERT_TRUE(kept.Factor(p.re, p.im, kN));
    refactored += kept.Refactored() ? 1 : 0;
    // Well-scaled: its solves are not refined, and cost no residuals.
    EXPECT_FALSE(kept.Refines());
    ComplexFactorization fresh;
    ASSERT_TRUE(fresh.Factor(p.re, p.im, kN));
    SparseRow keptRe;
    SparseRow keptIm;
    SparseRow freshRe;
    SparseRow freshIm;
    ASSERT_TRUE(kept.SolveFor(p.re, p.im, b, SparseRow{}, keptRe, keptIm));
    ASSERT_TRUE(fresh.SolveFor(p.re, p.im, b, SparseRow{}, freshRe, freshIm));
    EXPECT_EQ(keptRe, freshRe);
    EXPECT_EQ(keptIm, freshIm);
    SparseRow oneCallRe;
    SparseRow oneCallIm;
    ASSERT_TRUE(keptAndSolved.FactorAndSolve(p.re, p.im, kN, b, SparseRow{}, oneCallRe, oneCallIm));
    EXPECT_EQ(keptAndSolved.Refactored(), kept.Refactored());
    EXPECT_EQ(oneCallRe, keptRe);
    EXPECT_EQ(oneCallIm, keptIm);
    SparseRow expectedRe;
    SparseRow expectedIm;
    ASSERT_TRUE(SolveStacked(p, b, SparseRow{}, kN, expectedRe, expectedIm));
    ExpectClose(keptRe, expectedRe, kN);
    ExpectClose(keptIm, expectedIm, kN);
  }
  EXPECT_EQ(refactored, 4) << "the second, third, fifth and eighth point: the others move a pivot";
  EXPECT_LT(kept.SlotCount(), std::size_t{4} * kN);

  Parts p = ladder(1e3L, 2e-3L, 1);
  p.im.SetMatrixEntry(1, kN, 1e-6L);
  ASSERT_TRUE(kept.Factor(p.re, p.im, kN));
  EXPECT_FALSE(kept.Refactored());
}

}  // namespace
}  // namespace voltrace::numeric
