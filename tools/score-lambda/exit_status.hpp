// The tool's exit statuses. Each input calls for one, and the run ends with
// the highest any input called for.
#pragma once

namespace score_lambda_cli {

inline constexpr int kExitAllSolved = 0;          // a lambda (and one under the background)
inline constexpr int kExitSomeWithoutLambda = 1;  // no lambda, or none under the background
inline constexpr int kExitBadInput = 2;           // unreadable input, unfitting background,
                                                  // or wrong options

}  // namespace score_lambda_cli
