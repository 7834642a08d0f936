#include "spice/spice_waveform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace voltrace::spice {

namespace {

double Argument(const std::vector<double>& a, std::size_t k, double fallback) {
  return k < a.size() ? a[k] : fallback;
}

// Chords of a curve of curvature bounded by |f''| <= c over a swing s stay within h^2 c / 8: the step for
// kSamplingError of a curve e^(-t/tau) (c = s / tau^2) is tau sqrt(8 kSamplingError).
double ExpStep(double tau) { return tau * std::sqrt(8 * kSamplingError); }

}  // namespace

Waveform ExpWaveform(const std::vector<double>& a, double tstep, double tstop) {
  Waveform waveform;
  if (a.size() < 2 || a.size() > 6) {
    waveform.refusal = "EXP with fewer than 2 or more than 6 values";
    return waveform;
  }
  const double v1 = a[0];
  const double v2 = a[1];
  const double td1 = Argument(a, 2, 0);
  const double tau1 = Argument(a, 3, 0) > 0 ? a[3] : tstep;
  const double td2 = Argument(a, 4, 0) > 0 ? a[4] : td1 + tstep;
  const double tau2 = Argument(a, 5, 0) > 0 ? a[5] : tstep;
  if (tau1 <= 0 || tau2 <= 0 || td1 < 0 || td2 < td1) {
    waveform.refusal = "EXP without its time constants and no .tran to take them from, or with TD2 before TD1";
    return waveform;
  }
  const auto value = [&](double t) {
    double v = v1;
    if (t > td1) v += (v2 - v1) * (1 - std::exp(-(t - td1) / tau1));
    if (t > td2) v += (v1 - v2) * (1 - std::exp(-(t - td2) / tau2));
    return v;
  };
  // Each exponential settles to within e^-12 (6e-6) of its end twelve time constants after it starts; past that
  // one straight line to the next breakpoint is as close.
  const auto segment = [&](double from, double to, double tau) {
    const double step = ExpStep(tau);
    const double dense = std::min(to, from + 12 * tau);
    for (double t = from; t < dense && waveform.points.size() <= kMaxWaveformPoints; t += step) {
      waveform.points.push_back({t, value(t)});
    }
    waveform.points.push_back({dense, value(dense)});
  };
  const double end = std::max({tstop, td2 + 12 * tau2});
  if (td1 > 0) waveform.points.push_back({0, v1});
  segment(td1, td2, tau1);
  if (td2 > waveform.points.back().time) waveform.points.push_back({td2, value(td2)});
  segment(td2, end, tau2);
  if (end > waveform.points.back().time) waveform.points.push_back({end, value(end)});
  if (waveform.points.size() > kMaxWaveformPoints) {
    waveform.points.clear();
    waveform.refusal = "EXP whose time constants are too short for the transient's length";
  }
  return waveform;
}

Waveform SffmWaveform(const std::vector<double>& a, double, double tstop) {
  Waveform waveform;
  // Phases after the five values are an extension of some simulators only.
  if (a.size() < 2 || a.size() > 5 || tstop <= 0) {
    waveform.refusal = "SFFM with fewer than 2 or more than 5 values, or without a .tran to sample it over";
    return waveform;
  }
  const double vo = a[0];
  const double va = a[1];
  const double fc = Argument(a, 2, 0) > 0 ? a[2] : 1 / tstop;
  const double mdi = Argument(a, 3, 0);
  const double fs = Argument(a, 4, 0) > 0 ? a[4] : 1 / tstop;
  // The phase 2 pi fc t + mdi sin(2 pi fs t) turns at most at 2 pi (fc + |mdi| fs): a sine of that frequency
  // has |f''| <= va w^2.
  const double w = 2 * std::numbers::pi * (fc + std::fabs(mdi) * fs);
  const double step = std::sqrt(8 * kSamplingError * 2) / w;
  const double count = std::ceil(tstop / step);
  if (count > static_cast<double>(kMaxWaveformPoints)) {
    waveform.refusal = "SFFM whose frequencies need more samples than a waveform file holds over the transient";
    return waveform;
  }
  const auto n = static_cast<std::size_t>(count);
  for (std::size_t k = 0; k <= n; ++k) {
    const double t = std::min(tstop, static_cast<double>(k) * step);
    waveform.points.push_back(
        {t, vo + va * std::sin(2 * std::numbers::pi * fc * t + mdi * std::sin(2 * std::numbers::pi * fs * t))});
  }
  return waveform;
}

Waveform PwlWaveform(const std::vector<double>& a) {
  Waveform waveform;
  if (a.size() < 2 || a.size() % 2 != 0) {
    waveform.refusal = "PWL without time and value pairs";
    return waveform;
  }
  for (std::size_t k = 0; k + 1 < a.size(); k += 2) {
    if (a[k] < 0 || (!waveform.points.empty() && a[k] < waveform.points.back().time)) {
      waveform.points.clear();
      waveform.refusal = "PWL whose times are negative or decrease";
      return waveform;
    }
    // Before its first point SPICE holds the first value; ArbGen starts at time 0.
    if (waveform.points.empty() && a[k] > 0) waveform.points.push_back({0, a[k + 1]});
    waveform.points.push_back({a[k], a[k + 1]});
  }
  return waveform;
}

std::string WaveformFileText(const std::vector<TimePoint>& points, double offset) {
  std::string text;
  char line[64];
  for (const TimePoint& point : points) {
    std::snprintf(line, sizeof line, "%.12g %.12g\r\n", point.time, point.value - offset);
    text += line;
  }
  return text;
}

}  // namespace voltrace::spice
