#include "numeric/eng_notation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "numeric/real48.h"

namespace voltrace::numeric {

namespace {

// Writer's prefix table: position 6 (index 5) is the blank for exponents 0..2.
constexpr std::string_view kPrefixTable = "fpnum kMGTP";
constexpr int kBlankPosition = 6;

std::optional<Extended> PrefixFactor(char c) {
  switch (c) {
    case 'f': return 1e-15L;
    case 'p': return 1e-12L;
    case 'n': return 1e-9L;
    case 'u': return 1e-6L;
    case 'm': return 1e-3L;
    case 'k': return 1e3L;
    case 'M': return 1e6L;
    case 'G': return 1e9L;
    case 'T': return 1e12L;
    case 'P': return 1e15L;
    default: return std::nullopt;
  }
}

// The reader keeps its state in 6-byte variables; a store beyond their range makes the text invalid.
class Stored48 {
 public:
  explicit Stored48(Extended x) { Set(x); }
  void Set(Extended x) {
    if (const std::optional<Extended> r = RoundTo48(x)) {
      m_value = *r;
    } else {
      m_overflow = true;
    }
  }
  Extended Get() const { return m_value; }
  bool Overflowed() const { return m_overflow; }

 private:
  Extended m_value = 0;
  bool m_overflow = false;
};

struct Scientific {
  std::string digits;  // mantissa digits without the decimal point
  int exponent = 0;
};

// x >= 0 in scientific notation with `mantissaChars` characters of mantissa ("d.ddd"), rounded to nearest.
Scientific ToScientific(Extended x, int mantissaChars) {
  const int decimals = mantissaChars > 2 ? mantissaChars - 2 : 0;
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*Le", decimals, x);
  Scientific sci;
  const char* p = buffer;
  for (; *p != '\0' && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') sci.digits.push_back(*p);
  }
  if (*p == 'e') sci.exponent = std::atoi(p + 1);
  return sci;
}

// `scale` times (or divided by) 10^exponent, rounded once. Powers up to 10^27 are exact in an Extended and
// the few above round far below the stored precision.
Stored48 ScaledByPowerOfTen(Extended scale, int exponent, bool negative) {
  Extended power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return Stored48(negative ? scale / power : scale * power);
}

int PrefixPosition(int exponent) {
  return exponent >= 0 ? exponent / 3 + kBlankPosition : (exponent - 2) / 3 + kBlankPosition;
}

}  // namespace

std::optional<Extended> ParseEng(std::string_view text, Extended lower, Extended upper) {
  while (text.size() > 1 && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;

  Stored48 mantissa(0);
  Stored48 fractionWeight(0.1L);
  Stored48 scale(1);
  int sign = 1;
  int exponent = 0;
  bool signAllowed = true;
  bool inFraction = false;
  bool prefixSeen = false;
  bool inExponent = false;
  bool exponentNegative = false;
  bool error = false;

  for (const char c : text) {
    if (c == ' ' || c == '+' || c == '-') {
      if (!signAllowed) error = true;
      if (c == ' ') continue;
      signAllowed = false;
      if (c == '-') {
        if (inExponent) {
          exponentNegative = true;
        } else {
          sign = -1;
        }
      }
      continue;
    }
    if (c >= '0' && c <= '9') {
      signAllowed = false;
      const int digit = c - '0';
      if (inExponent) {
        if (exponent < 1000) exponent = 10 * exponent + digit;
      } else if (!inFraction) {
        mantissa.Set(10 * mantissa.Get() + digit);
      } else {
        mantissa.Set(mantissa.Get() + digit * fractionWeight.Get());
        fractionWeight.Set(fractionWeight.Get() * 0.1L);
      }
      continue;
    }
    if (c == '.' || c == 'R' || c == 'r') {
      if (inFraction) error = true;
      inFraction = true;
      continue;
    }
    if (const std::optional<Extended> factor = PrefixFactor(c)) {
      if (prefixSeen || inExponent) {
        error = true;
        continue;
      }
      prefixSeen = true;
      inFraction = true;
      signAllowed = false;
      scale.Set(*factor);
      continue;
    }
    if (c == 'E' || c == 'e') {
      if (inExponent) error = true;
      signAllowed = inFraction = prefixSeen = inExponent = true;
      continue;
    }
    error = true;
  }

  if (exponent >= 100) error = true;
  if (error || mantissa.Overflowed() || scale.Overflowed()) return std::nullopt;

  // The exponent has always been applied one rounded step of ten at a time, and stored circuits hold the
  // values that gives. Those steps drift by an ulp or so, enough to put 1e-15 below a bound of 1e-15 that 1f
  // meets; a value refused at a bound is therefore read again with the power of ten applied at once.
  const auto within = [&](const Stored48& value) {
    return !value.Overflowed() && value.Get() <= upper && value.Get() >= lower;
  };
  Stored48 stepped = scale;
  for (int i = 0; i < exponent; ++i) stepped.Set(exponentNegative ? stepped.Get() / 10 : stepped.Get() * 10);
  const Stored48 value(mantissa.Get() * stepped.Get() * sign);
  if (!stepped.Overflowed() && within(value)) return value.Get();
  if (exponent == 0 || stepped.Overflowed() || value.Overflowed()) return std::nullopt;

  const Stored48 exactScale = ScaledByPowerOfTen(scale.Get(), exponent, exponentNegative);
  const Stored48 exact(mantissa.Get() * exactScale.Get() * sign);
  if (!exactScale.Overflowed() && within(exact)) return exact.Get();
  return std::nullopt;
}

std::string FormatEng(Extended value, int width) {
  Extended x = value;
  if (std::isnan(x)) return "?";
  if (std::fabs(x) < 1e-15L) x = 0;
  if (x > 1e17L) x = 1e17L;
  if (x < -1e17L) x = -1e17L;

  const bool positive = x >= 0;
  int mantissaChars = width;
  if (!positive) {
    mantissaChars = width - 1;
    x = -x;
  }
  if (mantissaChars < 2) return "?";

  Scientific sci;
  int position = kBlankPosition;
  for (int pass = 0; pass < 2; ++pass) {
    sci = ToScientific(x, mantissaChars);
    position = PrefixPosition(sci.exponent);
    if (position == kBlankPosition || (mantissaChars == 4 && (sci.exponent - 2) % 3 == 0)) break;
    --mantissaChars;
    if (mantissaChars < 2) break;
  }
  if (position < 1 || position > static_cast<int>(kPrefixTable.size())) return "?";

  std::string text = sci.digits;
  const int integerDigits = (sci.exponent % 3 + 3) % 3 + 1;
  if (static_cast<int>(text.size()) < integerDigits) text.append(integerDigits - text.size(), '0');
  if (static_cast<int>(text.size()) > integerDigits) text.insert(integerDigits, 1, '.');
  if (position != kBlankPosition) text.push_back(kPrefixTable[position - 1]);
  if (!positive) text.insert(0, 1, '-');

  if (static_cast<int>(text.size()) > width) return "?";
  text.append(width - text.size(), ' ');
  return text;
}

std::string FormatInt(std::int16_t value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) > width) return "?";
  return text;
}

std::string FormatFixed(Extended value, int width, int decimals) {
  if (!std::isfinite(value) || decimals < 0) return "?";
  if (std::fabs(value) >= 1e30L) return "?";
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, value);
  std::string text = buffer;
  if (static_cast<int>(text.size()) > width) return "?";
  return text;
}

std::string FormatSci(Extended value, int width) {
  if (!std::isfinite(value)) return "?";
  constexpr int kMinDecimals = 1;
  constexpr int kMaxDecimals = 17;
  for (int decimals = kMinDecimals; decimals <= kMaxDecimals; ++decimals) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*LE", decimals, value);
    const std::string text = buffer;
    if (static_cast<int>(text.size()) == width) return text;
    if (static_cast<int>(text.size()) > width) return "?";
  }
  return "?";
}

}  // namespace voltrace::numeric
