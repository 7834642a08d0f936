// Transient waveforms against ngspice's: the stored records of `run transient` (every probe at every stored
// time) compared with ngspice's waveform interpolated at the same times.
//
// ngspice integrates with the trapezoidal rule too (.options method=trap) and with its step limited to a tenth
// of ours, so its own truncation error is a hundredth of ours and the linear interpolation between its points
// (at most (h/10)^2 / 8 times the second derivative) is negligible as well: the differences measure this
// program's fixed-step trapezoidal error, which each case bounds from its own circuit, and its models.
// Voltage sources are written ideal: their 10 uOhm (1 / Batcond) against loads of 100 Ohm or more moves no
// node by more than 1e-7 relative, and the capacitors' GSurface leak (1e-11 S) at nodes of at most 10 kOhm by
// no more than 1e-7: both are added to each bound as 1e-6 V.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "crosscheck/crosscheck_harness.h"

namespace voltrace::crosscheck {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSourceAndLeak = 1e-6;

struct TransientCase {
  const char* name;
  const char* netlist;     // with its .TIME and .PROBE lines
  const char* arguments;   // for voltrace-batch
  const char* spice;       // the same circuit; the harness adds the control block
  const char* ngspiceTran; // "tran TSTEP TSTOP 0 TMAX", TMAX a tenth of our step
  const char* vectors;     // one per probe, in probe order
  double bound;            // volts
};

void Compare(const TransientCase& circuit) {
  const nlohmann::json document = VoltraceJson("transient", circuit.netlist, circuit.arguments);
  ASSERT_FALSE(document.is_null());
  const nlohmann::json& rows = document["runs"][0]["rows"];
  ASSERT_GT(rows.size(), 100u);
  const std::size_t probes = document["columns"].size() - 1;
  const std::string deck = std::string(circuit.spice) + ".options method=trap\n";
  const std::vector<std::vector<double>> spice =
      NgspiceData(deck, SourceModel::kIdeal, circuit.ngspiceTran, circuit.vectors);
  ASSERT_FALSE(spice.empty());
  ASSERT_EQ(spice.front().size(), 2 * probes) << "one ngspice vector per probe";
  for (std::size_t p = 0; p < probes; ++p) {
    double worst = 0;
    double worstAt = 0;
    for (const nlohmann::json& row : rows) {
      const double t = row[0].get<double>();
      const double difference = row[p + 1].get<double>() - Interpolate(spice, 2 * p + 1, t);
      if (std::fabs(difference) > worst) {
        worst = std::fabs(difference);
        worstAt = t;
      }
    }
    std::printf("%s probe %zu: largest difference %.3g V at %.6g s (bound %.3g V)\n", circuit.name, p + 1, worst,
                worstAt, circuit.bound);
    EXPECT_LE(worst, circuit.bound) << "probe " << p + 1 << " at " << worstAt << " s";
  }
}

// The trapezoidal rule's error on exp(-t / tau) with step h: each step multiplies by (1 - x/2) / (1 + x/2),
// x = h / tau, which is exp(-x - x^3 / 12 - ...): after n steps the exponent is off by n x^3 / 12 =
// (t / tau) x^2 / 12, an error of (t / tau) e^(-t / tau) x^2 / 12, largest at t = tau: x^2 / (12 e).
double ExponentialError(double amplitude, double h, double tau) {
  return amplitude * (h / tau) * (h / tau) / (12 * std::exp(1.0));
}

// The local error h^3 / 12 v''' of the one step a ramp of `amplitude` over that step takes: there the input's
// slope amplitude / h drives v'' = (amplitude / h) / tau, and v''' = v'' / tau.
double RampStepError(double amplitude, double h, double tau) { return amplitude * (h / tau) * (h / tau) / 12; }

TEST(TransientResponse, RcStep) {
  // A 1 V step at 1 ms rising over one step (the PWL corners fall on time points of both programs), into
  // 1 kOhm and 1 uF: tau = 1 ms, h = 10 us. The error of the ramp's step (8.3 uV) then decays while the
  // exponential's own error (3.1 uV at most) builds up.
  const TransientCase circuit{
      "RcStep",
      "VGen Vin 0 in 1 Step De=1m Tr=10u\r\n"
      "Resistor R1 in out 1k\r\n"
      "Capacitor C1 out 0 1u\r\n"
      ".TIME 0 6m 10u\r\n"
      ".PROBE V(out,0)\r\n",
      "--option precharge=on",
      "rc step\n"
      "v1 vs 0 pwl(0 0 1m 0 1.01m 1)\n"
      "xb1 vs in batr\n"
      "r1 in out 1k\n"
      "c1 out 0 1u\n",
      "tran 10u 6m 0 1u",
      "v(out)",
      RampStepError(1, 10e-6, 1e-3) + ExponentialError(1, 10e-6, 1e-3) + kSourceAndLeak};
  Compare(circuit);
}

TEST(TransientResponse, RlcRinging) {
  // A 1 V step at 100 us into 100 Ohm, 10 mH and 100 nF in series: w0 = 31.6 krad/s, damping 0.158, read across
  // the capacitor. The trapezoidal rule keeps the amplitude of an undamped oscillation but slows its phase by
  // (w0 h)^2 / 12 per radian; the phase error after w t radians, times the envelope e^(-0.158 w t) of the
  // 1 V swing, is largest at w t = 1 / 0.158: (w0 h)^2 / 12 / (0.158 e) = 1.9e-4 V with h = 1 us. The error
  // of the decay rate is of the same order: twice that bounds both.
  const double w0h = 1e-6 / std::sqrt(10e-3 * 100e-9);
  const double zeta = 50 * std::sqrt(100e-9 / 10e-3);
  const TransientCase circuit{
      "RlcRinging",
      "VGen Vin 0 in 1 Step De=100u Tr=1u\r\n"
      "Resistor R1 in a 100\r\n"
      "Inductor L1 a b 10m\r\n"
      "Capacitor C1 b 0 100n\r\n"
      ".TIME 0 3m 1u\r\n"
      ".PROBE V(b,0)\r\n",
      "--option precharge=on",
      "rlc ringing\n"
      "v1 vs 0 pwl(0 0 100u 0 101u 1)\n"
      "xb1 vs in batr\n"
      "r1 in a 100\n"
      "l1 a b 10m\n"
      "c1 b 0 100n\n",
      "tran 1u 3m 0 0.1u",
      "v(b)",
      2 * w0h * w0h / 12 / (zeta * std::exp(1.0)) + kSourceAndLeak};
  Compare(circuit);
}

TEST(TransientResponse, HalfWaveRectifier) {
  // 5 V, 1 kHz through a model diode into 470 nF and 10 kOhm (tau = 4.7 ms: a ripple of about 1 V). The diode
  // carries at most 15 mA (the capacitor following the sine's steepest slope), 0.76 V: below the 0.8 V junction
  // limit, so its exponential is evaluated everywhere. JLeak (1e-8 S) across the junction is written out, and
  // ngspice runs at the temperature that gives it this program's kT/q (as in the diode operating points).
  // The bound: while the diode conducts, out follows in less the junction drop, and the step leaves the
  // moments it starts and stops conducting up to a step late: h times the sine's slope 2 pi 1k 5 V = 31 mV at
  // h = 1 us; the Newton rule (a step below |V| / 500) adds (0.76 / 500)^2 / (2 n Vt) = 43 uV.
  const TransientCase circuit{
      "HalfWaveRectifier",
      ".Model DMOD D IS=1e-14 N=1.05\r\n"
      "VGen Vin 0 in 5 Sine 1k\r\n"
      "SpDiode D1 in out DMOD\r\n"
      "Capacitor C1 out 0 470n\r\n"
      "Resistor RL out 0 10k\r\n"
      ".TIME 0 5m 1u\r\n"
      ".PROBE V(out,0)\r\n",
      "--option precharge=on",
      "half-wave rectifier\n"
      ".options temp=26.850573658043 tnom=26.850573658043 gmin=1e-20 reltol=1e-9 abstol=1e-18 vntol=1e-12\n"
      "v1 vs 0 sin(0 5 1k)\n"
      "xb1 vs in batr\n"
      "d1 in out dmod\n"
      "rleak in out 1e8\n"
      "c1 out 0 470n\n"
      "rl out 0 10k\n"
      ".model dmod d is=1e-14 n=1.05\n",
      "tran 1u 5m 0 0.1u",
      "v(out)",
      1e-6 * 2 * kPi * 1e3 * 5 + 43e-6 + kSourceAndLeak};
  Compare(circuit);
}

TEST(TransientResponse, SwitchDrivenByASquareWave) {
  // 5 V through 10 kOhm charges 100 nF at a; the switch (threshold 0.5 V, Gon = Batcond, Goff = GSurface)
  // discharges it through 1 kOhm while the 1 kHz square wave (+-1 V, 1 us edges centred on the cycle start and
  // the half period) is high. This program sees the control cross 0.5 V between two time points and switches
  // at the later one; the trapezoidal step then averages the derivative of the two states, which is switching
  // at the middle of that step. ngspice's control is the pulse that crosses 0.5 V there, h / 2 after the
  // rising edge's centre and h / 2 before the falling edge's centre. What remains is the trapezoidal error of
  // each segment, tau = 1 ms charging and 91 us discharging: (h / 91 us)^2 / (12 e) of the voltage it
  // starts from, and the switching step's own: averaging the two derivatives is not exact once the new state
  // has moved the capacitor within the step, which leaves h^2 / 8 times the jump of the second derivative,
  // V / (91 us)^2. The largest voltage a switch-on meets is the precharged 5 V: 9e-6 + 7.5e-5 V.
  const double h = 1e-6;
  const double tauOn = 100e-9 * 1e3 * 1e4 / 1.1e4;
  const TransientCase circuit{
      "Switch",
      "CVSource V1 0 in 5\r\n"
      "Resistor R1 in a 10k\r\n"
      "Capacitor C1 a 0 100n\r\n"
      "Switch S1 a b ctl 0 0.5\r\n"
      "Resistor R2 b 0 1k\r\n"
      "VGen Vc 0 ctl 1 Square 1k Tr=1u Tf=1u Df=0.5\r\n"
      "Resistor Rc ctl 0 10k\r\n"
      ".TIME 0 3m 1u\r\n"
      ".PROBE V(a,0)\r\n",
      "--option precharge=on",
      "switch\n"
      "v1 vs 0 5\n"
      "xb1 vs in batr\n"
      "r1 in a 10k\n"
      "c1 a 0 100n\n"
      "s1 a b ctl 0 swmod\n"
      ".model swmod sw vt=0.5 vh=0 ron=1e-5 roff=1e11\n"
      "r2 b 0 1k\n"
      "vc ctl 0 pulse(0 1 0.4995u 1n 1n 498.999u 1m)\n"
      "rc ctl 0 10k\n",
      "tran 1u 3m 0 0.1u",
      "v(a)",
      ExponentialError(5, h, tauOn) + h * h / 8 * 5 / (tauOn * tauOn) + kSourceAndLeak};
  Compare(circuit);
}

TEST(TransientResponse, DelayedSourceIsTheShiftedWaveform) {
  // Two delayed VCVS copy a 1 kHz sine with gain 1: one by 100 us, a whole number of steps, one by 100.5 us,
  // half a step more. The delay line delays by whole steps, trunc(d / h - 1/2) + 1 of them: 100 and 101 steps.
  // Each output is compared with ngspice's input waveform shifted by that (0 before it). The input and both
  // outputs drive 1 kOhm through their Batcond conductance: 1e-8 of the 1 V swing each, and 1e-7 V bounds
  // them with the rounding. (Shifted by the 100.5 us given, the second would be off by up to w h / 2 x 1 V.)
  const nlohmann::json document = VoltraceJson("transient",
                                               "VGen Vin 0 in 1 Sine 1k\r\n"
                                               "Resistor Rin in 0 1k\r\n"
                                               "DelVCVS E1 0 out1 in 0 1 De=100u\r\n"
                                               "Resistor RL1 out1 0 1k\r\n"
                                               "DelVCVS E2 0 out2 in 0 1 De=100.5u\r\n"
                                               "Resistor RL2 out2 0 1k\r\n"
                                               ".TIME 0 2m 1u\r\n"
                                               ".PROBE V(out1,0) V(out2,0)\r\n",
                                               "--option precharge=on");
  ASSERT_FALSE(document.is_null());
  const std::vector<std::vector<double>> spice = NgspiceData(
      "sine\n.options method=trap\nv1 vs 0 sin(0 1 1k)\nxb1 vs in batr\nrin in 0 1k\n", SourceModel::kIdeal,
      "tran 1u 2m 0 0.1u", "v(in)");
  ASSERT_FALSE(spice.empty());
  const double h = 1e-6;
  const struct {
    double delay;
    double bound;
  } outputs[] = {{100 * h, 1e-7}, {101 * h, 1e-7}};
  for (std::size_t p = 0; p < 2; ++p) {
    double worst = 0;
    for (const nlohmann::json& row : document["runs"][0]["rows"]) {
      const double t = row[0].get<double>() - outputs[p].delay;
      const double expected = t < 0 ? 0 : Interpolate(spice, 1, t);
      worst = std::max(worst, std::fabs(row[p + 1].get<double>() - expected));
    }
    std::printf("DelayedSource De=%g: largest difference %.3g V (bound %.3g V)\n", outputs[p].delay, worst,
                outputs[p].bound);
    EXPECT_LE(worst, outputs[p].bound) << "delay " << outputs[p].delay;
  }
}

}  // namespace
}  // namespace voltrace::crosscheck
