// The least a Newton iteration of the 100-stage diode chain (make_circuits.sh's diodes100) can cost: the
// chain's tridiagonal system loaded, eliminated and back-substituted over fixed arrays, then every junction's
// exponential, companion pair and convergence test, with none of the general engine around it (no sparse rows,
// no pivot search, no per-step work). It runs once in the engine's 80-bit extended arithmetic and once in
// double, so the difference between the two is the price of the arithmetic alone.
//   newton_kernel_benchmark [ITERATIONS]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct KernelResult {
  double microsecondsPerIteration = 0;
  double middleVoltage = 0;
  int convergedIterations = 0;
};

template <typename Real>
KernelResult RunKernel(int iterations) {
  constexpr int kNodes = 101;
  constexpr int kJunctions = 100;
  const Real load = 1e-5;         // 100k to ground at every node
  const Real companion = 2e-2;    // the 10n capacitor's trapezoidal conductance at a 1 us step
  const Real theta = 38.6;        // 1 / thermal voltage
  const Real saturation = 1e-14;
  const Real lower = -0.51;
  const Real upper = 0.8;
  const Real tolAbsolute = 1e-6;
  const Real tolFractional = 1e3;
  std::vector<Real> sub(kNodes + 2), diagonal(kNodes + 2), super(kNodes + 2), rhs(kNodes + 2), x(kNodes + 2);
  std::vector<Real> g(kJunctions + 2, Real(1e-12)), i(kJunctions + 2), last(kJunctions + 2);
  KernelResult result;
  const auto start = std::chrono::steady_clock::now();
  for (int iteration = 0; iteration < iterations; ++iteration) {
    for (int k = 1; k <= kNodes; ++k) {
      diagonal[k] = load + companion + g[k - 1] + g[k];
      sub[k] = -g[k - 1];
      super[k] = -g[k];
      rhs[k] = i[k - 1] - i[k] + companion / 2;
    }
    diagonal[1] += 1;  // the driving source through 1 ohm
    rhs[1] += 1000;
    for (int k = 2; k <= kNodes; ++k) {
      const Real m = sub[k] / diagonal[k - 1];
      diagonal[k] -= m * super[k - 1];
      rhs[k] -= m * rhs[k - 1];
    }
    x[kNodes] = rhs[kNodes] / diagonal[kNodes];
    for (int k = kNodes - 1; k >= 1; --k) x[k] = (rhs[k] - super[k] * x[k + 1]) / diagonal[k];
    bool converged = true;
    for (int k = 1; k < kJunctions; ++k) {
      Real v = x[k] - x[k + 1];
      v = v < lower ? lower : (v > upper ? upper : v);
      const Real exponential = saturation * std::exp(theta * v);
      g[k] = exponential * theta;
      i[k] = (exponential - saturation) - v * g[k];
      const Real d = std::fabs(v - last[k]);
      if (d > tolAbsolute && std::fabs(v) / d < tolFractional) converged = false;
      last[k] = v;
    }
    result.convergedIterations += converged ? 1 : 0;
  }
  const auto stop = std::chrono::steady_clock::now();
  result.microsecondsPerIteration = std::chrono::duration<double, std::micro>(stop - start).count() / iterations;
  result.middleVoltage = static_cast<double>(x[kNodes / 2]);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // The chain's run takes this many Newton iterations.
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 17494;
  if (iterations <= 0) {
    std::fprintf(stderr, "usage: newton_kernel_benchmark [ITERATIONS]\n");
    return 2;
  }
  KernelResult extended = RunKernel<long double>(iterations);
  KernelResult binary64 = RunKernel<double>(iterations);
  // Best of three against a busy machine.
  for (int round = 0; round < 2; ++round) {
    const KernelResult e = RunKernel<long double>(iterations);
    const KernelResult d = RunKernel<double>(iterations);
    if (e.microsecondsPerIteration < extended.microsecondsPerIteration) extended = e;
    if (d.microsecondsPerIteration < binary64.microsecondsPerIteration) binary64 = d;
  }
  std::printf("extended  %8.3f us/iteration  %8.4f s for %d  (V(mid) %.9g, %d converged)\n",
              extended.microsecondsPerIteration, extended.microsecondsPerIteration * iterations * 1e-6, iterations,
              extended.middleVoltage, extended.convergedIterations);
  std::printf("double    %8.3f us/iteration  %8.4f s for %d  (V(mid) %.9g, %d converged)\n",
              binary64.microsecondsPerIteration, binary64.microsecondsPerIteration * iterations * 1e-6, iterations,
              binary64.middleVoltage, binary64.convergedIterations);
  std::printf("extended / double %.2f\n", extended.microsecondsPerIteration / binary64.microsecondsPerIteration);
  return 0;
}
