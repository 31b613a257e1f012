// Numbers as the tool prints them: every figure through printf's conversions
// for one double, so that each output shows a value the same way.
#pragma once

#include <cstdio>
#include <string>

namespace score_lambda_cli {

// Significant digits that read back to the same double.
inline constexpr int kFullDigits = 17;

// `value` to `digits` significant digits (%.*g).
inline std::string significant(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// `value` at full precision: it reads back to the same double.
inline std::string full(double value) { return significant(value, kFullDigits); }

// `value` with `decimals` digits after the point (%.*f); for values that
// fit the buffer, such as coordinates.
inline std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace score_lambda_cli
