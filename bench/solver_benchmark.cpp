// The sparse solver on the nodal matrix of a 2-D resistor grid (1 S between neighbours, node 1 tied to the
// reference through 1 S, 1 A driven into the last node), nodes numbered row by row along the shorter side.
// Assembly, the copy into the work matrix, the elimination, a re-solve from a Factorization and a changed matrix
// factored again in place (as at every Newton iteration) are timed apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <utility>

#include "numeric/gaussian_elimination.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace {

using voltrace::numeric::CopyBlockNew;
using voltrace::numeric::Factorization;
using voltrace::numeric::SparseIndex;
using voltrace::numeric::SparseMatrix;
using voltrace::numeric::SparseRow;
using voltrace::numeric::VectorToColumn;

struct Grid {
  int width;
  int height;
  [[nodiscard]] SparseIndex Nodes() const { return static_cast<SparseIndex>(width * height); }
};

Grid GridFor(std::int64_t unknowns) {
  switch (unknowns) {
    case 100:
      return {10, 10};
    case 1000:
      return {25, 40};
    default:
      return {100, 100};
  }
}

void StampConductance(SparseMatrix& m, int a, int b, long double g) {
  const auto i = static_cast<SparseIndex>(a);
  const auto j = static_cast<SparseIndex>(b);
  m.AddToMatrixEntry(i, i, g);
  if (b != 0) {
    m.AddToMatrixEntry(j, j, g);
    m.AddToMatrixEntry(i, j, -g);
    m.AddToMatrixEntry(j, i, -g);
  }
}

void Assemble(const Grid& grid, SparseMatrix& m, SparseRow& b) {
  m.ClearMatrix();
  b.ClearVector();
  const auto node = [&grid](int x, int y) { return y * grid.width + x + 1; };
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      if (x + 1 < grid.width) StampConductance(m, node(x, y), node(x + 1, y), 1);
      if (y + 1 < grid.height) StampConductance(m, node(x, y), node(x, y + 1), 1);
    }
  }
  StampConductance(m, 1, 0, 1);
  b.AddToEntry(grid.Nodes(), 1);
}

void CopyToWork(const SparseMatrix& m, const SparseRow& b, SparseIndex n, SparseMatrix& w) {
  w.ClearMatrix();
  CopyBlockNew(w, m, 1, n, 1, n, false);
  VectorToColumn(w, b, 1, n, static_cast<SparseIndex>(n + 1), false);
}

void BM_Assemble(benchmark::State& state) {
  const Grid grid = GridFor(state.range(0));
  SparseMatrix m;
  SparseRow b;
  for (auto _ : state) {
    Assemble(grid, m, b);
    benchmark::DoNotOptimize(m);
  }
  state.counters["entries"] = static_cast<double>(m.EntryCount());
}

void BM_Copy(benchmark::State& state) {
  const Grid grid = GridFor(state.range(0));
  const SparseIndex n = grid.Nodes();
  SparseMatrix m;
  SparseRow b;
  Assemble(grid, m, b);
  SparseMatrix w;
  for (auto _ : state) {
    CopyToWork(m, b, n, w);
    benchmark::DoNotOptimize(w);
  }
}

void BM_Eliminate(benchmark::State& state) {
  const Grid grid = GridFor(state.range(0));
  const SparseIndex n = grid.Nodes();
  SparseMatrix m;
  SparseRow b;
  Assemble(grid, m, b);
  SparseMatrix w;
  for (auto _ : state) {
    CopyToWork(m, b, n, w);
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = voltrace::numeric::Solve(w, n, static_cast<SparseIndex>(n + 1));
    const auto stop = std::chrono::steady_clock::now();
    if (!outcome) {
      state.SkipWithError("singular grid");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.counters["entries after"] = static_cast<double>(w.EntryCount());
}

void BM_ResolveFromFactorization(benchmark::State& state) {
  const Grid grid = GridFor(state.range(0));
  const SparseIndex n = grid.Nodes();
  SparseMatrix m;
  SparseRow b;
  Assemble(grid, m, b);
  SparseMatrix w;
  CopyToWork(m, b, n, w);
  Factorization f;
  if (!f.Factor(w, n, static_cast<SparseIndex>(n + 1))) {
    state.SkipWithError("singular grid");
    return;
  }
  SparseRow x;
  for (auto _ : state) {
    if (!f.SolveFor(b, x)) {
      state.SkipWithError("no factorization");
      break;
    }
    benchmark::DoNotOptimize(x);
  }
}

// One conductance changes between solves, as a nonlinear element's does: the copy, Factor and read-out that
// DCSystem::SolveLinear does without a kept pattern, against Refactor and SolveFor over it.
void BM_FactorChangedMatrix(benchmark::State& state) {
  const Grid grid = GridFor(state.range(0));
  const SparseIndex n = grid.Nodes();
  SparseMatrix m;
  SparseRow b;
  Assemble(grid, m, b);
  SparseMatrix w;
  Factorization f;
  SparseRow x;
  long double g = 1e-3L;
  for (auto _ : state) {
    StampConductance(m, n / 2, 0, g = -g);
    CopyToWork(m, b, n, w);
    if (!f.Factor(w, n, static_cast<SparseIndex>(n + 1))) {
      state.SkipWithError("singular grid");
      break;
    }
    x.ClearVector();
    voltrace::numeric::ColumnToVector(x, w, static_cast<SparseIndex>(n + 1), 1, n);
    benchmark::DoNotOptimize(x);
  }
}

void BM_RefactorChangedMatrix(benchmark::State& state) {
  const Grid grid = GridFor(state.range(0));
  const SparseIndex n = grid.Nodes();
  SparseMatrix m;
  SparseRow b;
  Assemble(grid, m, b);
  SparseMatrix w;
  CopyToWork(m, b, n, w);
  Factorization f;
  if (!f.Factor(w, n, static_cast<SparseIndex>(n + 1))) {
    state.SkipWithError("singular grid");
    return;
  }
  SparseRow x;
  long double g = 1e-3L;
  for (auto _ : state) {
    StampConductance(m, n / 2, 0, g = -g);
    if (!f.Refactor(m) || !f.SolveFor(b, x)) {
      state.SkipWithError("the pivots changed");
      break;
    }
    benchmark::DoNotOptimize(x);
  }
}

BENCHMARK(BM_Assemble)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Copy)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Eliminate)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveFromFactorization)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK(BM_FactorChangedMatrix)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefactorChangedMatrix)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
