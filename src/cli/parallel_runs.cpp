#include "cli/parallel_runs.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "numeric/random_uniform.h"

namespace voltrace::cli {

namespace {

// Steps an analysis until it stops (finished, failed, paused or held); `afterStep` runs after every step.
void StepToEnd(analyses::Analysis& analysis, const std::function<void()>& afterStep) {
  while (analysis.NextStep() != analyses::StepCode::kNone) {
    analysis.Step();
    afterStep();
  }
}

// What run 1 draws, measured on an analysis of its own (for a range that does not begin with run 1).
std::uint64_t DrawsOfFirstRun(const AnalysisCopyMaker& makeCopy, std::uint32_t seed) {
  const std::unique_ptr<AnalysisCopy> copy = makeCopy();
  if (!copy) return 0;
  analyses::Analysis& probe = *copy->prepared.analysis;
  probe.Log().SetLoggingOn(false);
  probe.LimitRuns(1, 1, true);
  probe.SetRunSeeds(seed, 0);
  const std::uint64_t before = numeric::RandomDrawCount();
  if (probe.Start()) StepToEnd(probe, [] {});
  return numeric::RandomDrawCount() - before;
}

// One worker's block of runs and what became of it.
struct Block {
  int first = 0;
  int last = 0;
  std::unique_ptr<AnalysisCopy> copy;
  bool usable = false;
};

// A copy of the lead for a block, its log (when the lead logs) kept in the copy and continuing the lead's;
// null when it cannot be made.
std::unique_ptr<AnalysisCopy> BlockCopy(const AnalysisCopyMaker& makeCopy, bool logging) {
  std::unique_ptr<AnalysisCopy> copy = makeCopy();
  if (!copy) return nullptr;
  analyses::AnalysisLog& log = copy->prepared.analysis->Log();
  log.SetLoggingOn(logging);
  if (logging) log.AddOutput(copy->log);
  copy->prepared.analysis->OmitLogHeader();
  return copy;
}

// Whether a block went as it would have gone in the lead: its analysis held at the block's end, without a
// failure and without a message after the first `messages`.
bool WentAsInLead(const AnalysisCopy& copy, std::size_t messages) {
  const analyses::Analysis& analysis = *copy.prepared.analysis;
  return analysis.Held() && analysis.Failure() == analyses::AnalysisFailure::kNone &&
         copy.host.Messages().size() == messages;
}

// Computes a block of runs on the calling thread.
void ComputeBlock(Block& block, const AnalysisCopyMaker& makeCopy, std::uint32_t seed, std::uint64_t stride,
                  bool logging, const std::function<void()>& runDone) {
  block.copy = BlockCopy(makeCopy, logging);
  if (!block.copy) return;
  analyses::Analysis& analysis = *block.copy->prepared.analysis;
  analysis.LimitRuns(block.first, block.last, true);
  analysis.SetRunSeeds(seed, stride);
  const std::size_t messages = block.copy->host.Messages().size();
  if (!analysis.Start()) return;
  int run = analysis.Sweep().RunNumber();
  StepToEnd(analysis, [&] {
    if (analysis.Sweep().RunNumber() == run && !analysis.Held()) return;
    run = analysis.Sweep().RunNumber();
    runDone();
  });
  block.usable = WentAsInLead(*block.copy, messages);
}

// Splits first..last into at most `jobs` consecutive blocks of nearly equal size.
std::vector<Block> SplitRuns(int first, int last, int jobs) {
  const int count = last - first + 1;
  const int blocks = std::clamp(jobs, 1, count);
  std::vector<Block> result(static_cast<std::size_t>(blocks));
  int next = first;
  for (int i = 0; i < blocks; ++i) {
    const int size = count / blocks + (i < count % blocks ? 1 : 0);
    result[static_cast<std::size_t>(i)].first = next;
    result[static_cast<std::size_t>(i)].last = next + size - 1;
    next += size;
  }
  return result;
}

// Computes the blocks on their threads while this one shows the progress; then the lead takes over the usable
// blocks in run order, up to the first that is not.
void ComputeInParallel(analyses::Analysis& lead, std::vector<Block>& blocks, const AnalysisCopyMaker& makeCopy,
                       std::uint32_t seed, std::uint64_t stride, int total, ProgressLine& progress) {
  std::mutex mutex;
  std::condition_variable changed;
  int runsDone = 1;
  std::size_t blocksDone = 0;
  const bool logging = lead.Log().LoggingOn();
  const auto work = [&](Block& block) {
    try {
      ComputeBlock(block, makeCopy, seed, stride, logging, [&] {
        const std::lock_guard lock(mutex);
        ++runsDone;
        changed.notify_one();
      });
    } catch (const std::bad_alloc&) {
      // Too little memory for another copy: the lead computes these runs itself (and says so if it cannot).
      block.copy.reset();
      block.usable = false;
    }
    const std::lock_guard lock(mutex);
    ++blocksDone;
    changed.notify_one();
  };
  std::vector<std::jthread> threads;
  threads.reserve(blocks.size());
  for (Block& block : blocks) {
    // A thread that cannot be started leaves its block and those after it to the lead.
    try {
      threads.emplace_back(work, std::ref(block));
    } catch (const std::system_error&) {
      break;
    }
  }
  {
    std::unique_lock lock(mutex);
    while (blocksDone < threads.size()) {
      const int done = runsDone;
      lock.unlock();
      progress.Update([&] { return ProgressLine::RunsText(lead, done, total); });
      lock.lock();
      changed.wait(lock, [&] { return blocksDone == threads.size() || runsDone != done; });
    }
  }
  threads.clear();

  for (Block& block : blocks) {
    if (!block.usable || !lead.AppendRuns(*block.copy->prepared.analysis)) break;
    lead.Log().WriteText(block.copy->log.str());
    block.copy.reset();
  }
}

// What replaying a point costs against solving it (restamping the reactive elements and sources, no
// factorization), measured about 0.17 on RC ladders; later blocks replay more points, so they solve fewer.
constexpr double kReplayCost = 0.2;

// A block of points and its hand-over: the worker keeps its analysis until the lead has taken the points.
struct PointBlock {
  int first = 0;
  int last = -1;  // empty until the split is decided, and when it leaves the block nothing
  std::unique_ptr<AnalysisCopy> copy;
  bool usable = false;
  bool done = false;
  bool taken = false;
};

// How many blocks a single run's points split into: as many as the jobs allow while each holds enough work.
// A block later in the run replays more points (r of a solve each), so the gain of one more falls off: past
// the N where (1 - r)^N < 0.2 it is small beside another copy of the circuit in memory.
int PointBlockCount(const analyses::Analysis& lead, const SweepPlan& plan) {
  const std::int64_t work = std::int64_t{lead.SplittablePoints()} * std::max(lead.NodeCount(), 1);
  const auto worthwhile = static_cast<std::int64_t>(std::ceil(std::log(0.2) / std::log(1 - kReplayCost)));
  return static_cast<int>(std::min({std::int64_t{plan.jobs}, worthwhile,
                                    work / std::max<std::int64_t>(plan.minimumBlockWork, 1)}));
}

// Splits the points after `next`, the lead's position, between the lead and blocks[1..], so that all end
// together: the lead solves T more points; block j replays the s_j points before it and solves T - r·s_j,
// so s_1 = next + T, s_(j+1) = (1 - r)·s_j + T, and the last block ends at the last point P when
// T·((1 - r)^(N-1) + (1 - (1 - r)^(N-1)) / r) = P - (1 - r)^(N-1)·next. Returns the lead's last point; the
// blocks it leaves nothing stay empty.
int DecideSplit(std::vector<PointBlock>& blocks, int next, int points) {
  const double r = kReplayCost;
  const double kept = std::pow(1 - r, static_cast<double>(blocks.size() - 1));
  const double share = (points - kept * next) / (kept + (1 - kept) / r);
  // At least two points more, so that the lead, a point further on when it learns its end, is still before it.
  const int leadEnd = std::max(next + 2, static_cast<int>(std::lround(next + share)));
  if (leadEnd >= points) return points - 1;
  double start = leadEnd;
  int first = leadEnd;
  for (std::size_t j = 1; j < blocks.size() && first < points; ++j) {
    const auto size = static_cast<int>(std::lround(share - r * start));
    const int end = j + 1 == blocks.size() ? points : std::clamp(first + size, first + 1, points);
    blocks[j].first = first;
    blocks[j].last = end - 1;
    first = end;
    start = (1 - r) * start + share;
  }
  return leadEnd - 1;
}

// Solves a block of points on the calling thread: makes the analysis, waits for the split (the first worker
// ready decides it, from where the lead stands then), then replays the points before its block and solves it.
void ComputePointBlock(PointBlock& block, const AnalysisCopyMaker& makeCopy, std::uint32_t seed, bool logging,
                       const std::function<void()>& decideOnce) {
  block.copy = BlockCopy(makeCopy, logging);
  decideOnce();
  if (!block.copy || block.first > block.last) return;
  analyses::Analysis& analysis = *block.copy->prepared.analysis;
  analysis.LimitPoints(block.first, block.last);
  analysis.SetRunSeeds(seed, 0);
  const std::size_t messages = block.copy->host.Messages().size();
  if (!analysis.Start()) return;
  StepToEnd(analysis, [] {});
  block.usable = WentAsInLead(*block.copy, messages);
}

// A run of many points: the lead starts solving at once while worker threads make their analyses of the
// circuit; once one is ready the rest of the points are split between the lead and the blocks; the lead then
// takes the blocks' points over in order as they come, up to the first block that is not usable, and goes on
// from there itself. A worker frees its analysis once its points are taken.
bool RunSplitPoints(analyses::Analysis& lead, int blockCount, const AnalysisCopyMaker& makeCopy, std::uint32_t seed,
                    bool splitBeforeSolving, ProgressLine& progress) {
  const int total = lead.SplittablePoints();
  std::vector<PointBlock> blocks(static_cast<std::size_t>(blockCount));
  std::mutex mutex;
  std::condition_variable changed;
  int pointsDone = 0;
  int leadNext = 0;                 // published by the lead after each step
  bool decided = false;
  int leadLast = total - 1;         // the lead's end once decided
  const bool logging = lead.Log().LoggingOn();
  const auto decideOnce = [&] {
    const std::lock_guard lock(mutex);
    if (decided) return;
    decided = true;
    leadLast = DecideSplit(blocks, leadNext, total);
    changed.notify_all();
  };
  const auto work = [&](PointBlock& block) {
    try {
      ComputePointBlock(block, makeCopy, seed, logging, decideOnce);
    } catch (const std::bad_alloc&) {
      decideOnce();
      block.copy.reset();
      block.usable = false;
    }
    std::unique_lock lock(mutex);
    block.done = true;
    pointsDone += std::max(block.last - block.first + 1, 0);
    changed.notify_all();
    changed.wait(lock, [&] { return block.taken; });
    lock.unlock();
    block.copy.reset();
  };
  std::vector<std::jthread> threads;
  threads.reserve(blocks.size() - 1);
  std::size_t started = 1;
  for (; started < blocks.size(); ++started) {
    try {
      threads.emplace_back(work, std::ref(blocks[started]));
    } catch (const std::system_error&) {
      break;
    }
  }
  // Lets every worker go, whatever became of its block; those not yet ready find the split decided.
  const auto releaseAll = [&] {
    const std::lock_guard lock(mutex);
    decided = true;
    for (PointBlock& block : blocks) block.taken = true;
    changed.notify_all();
  };

  lead.LimitRuns(1, 1, false);
  lead.SetRunSeeds(seed, 0);
  if (!lead.Start()) {
    releaseAll();
    return false;
  }
  bool limited = false;
  if (splitBeforeSolving && started > 1) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return decided; });
    limited = true;
    lead.LimitPoints(0, leadLast);
  }
  StepToEnd(lead, [&] {
    int own = lead.NextPoint();
    {
      const std::lock_guard lock(mutex);
      leadNext = own;
      if (decided && !limited) {
        limited = true;
        lead.LimitPoints(0, leadLast);
      }
      own += pointsDone;
    }
    progress.Update([&] { return ProgressLine::PointsText(lead, own, total); });
  });
  {
    const std::lock_guard lock(mutex);
    decided = true;  // a lead that ends before any worker is ready leaves them nothing
  }
  for (std::size_t b = 1; b < started && lead.Held(); ++b) {
    PointBlock& block = blocks[b];
    std::unique_lock lock(mutex);
    while (!block.done) {
      const int done = pointsDone + leadLast + 1;
      lock.unlock();
      progress.Update([&] { return ProgressLine::PointsText(lead, done, total); });
      lock.lock();
      changed.wait(lock, [&] { return block.done || pointsDone + leadLast + 1 != done; });
    }
    lock.unlock();
    if (block.first > block.last) break;
    const bool taken = block.usable && lead.AppendPoints(*block.copy->prepared.analysis);
    if (taken) lead.Log().WriteText(block.copy->log.str());
    lock.lock();
    block.taken = true;
    changed.notify_all();
    if (!taken) break;
  }
  releaseAll();
  lead.Release(1);
  StepToEnd(lead, [&] { progress.Update([&] { return ProgressLine::Text(lead); }); });
  return true;
}

}  // namespace

bool RunSweep(analyses::Analysis& lead, const SweepPlan& plan, const AnalysisCopyMaker& makeCopy,
              ProgressLine& progress) {
  const std::uint32_t seed = numeric::RandomSeed();
  if (plan.jobs > 1 && plan.first == 1 && plan.last == 1 && lead.Sweep().TotalRuns() == 1) {
    if (const int blocks = PointBlockCount(lead, plan); blocks >= 2) {
      return RunSplitPoints(lead, blocks, makeCopy, seed, plan.splitBeforeSolving, progress);
    }
  }
  const auto show = [&] { progress.Update([&] { return ProgressLine::Text(lead); }); };
  const bool measureFirst = plan.first == 1;
  std::uint64_t stride = measureFirst ? 0 : DrawsOfFirstRun(makeCopy, seed);

  // The lead holds after its first run: by then D is known and the others can start.
  lead.LimitRuns(plan.first, plan.last > plan.first ? plan.first : plan.last, plan.last > plan.first);
  lead.SetRunSeeds(seed, stride);
  const std::uint64_t before = numeric::RandomDrawCount();
  if (!lead.Start()) return false;
  StepToEnd(lead, show);
  if (!lead.Held()) return true;
  if (measureFirst) {
    stride = numeric::RandomDrawCount() - before;
    lead.SetRunSeeds(seed, stride);
  }

  const int next = lead.Sweep().RunNumber() + 1;
  if (plan.jobs > 1 && next < plan.last) {
    std::vector<Block> blocks = SplitRuns(next, plan.last, plan.jobs);
    ComputeInParallel(lead, blocks, makeCopy, seed, stride, plan.last - plan.first + 1, progress);
  }
  lead.Release(plan.last);
  StepToEnd(lead, show);
  return true;
}

}  // namespace voltrace::cli
