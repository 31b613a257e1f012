// Comparing names and labels the way a person types them: the library's
// inline comparison (ASCII letters match in either case), in the tool's
// namespace.
#pragma once

#include "readers/letter_case.hpp"

namespace score_lambda_cli {

using readers::same_ignoring_case;

}  // namespace score_lambda_cli
