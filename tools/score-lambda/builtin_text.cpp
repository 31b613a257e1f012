/*
 * Looks a name up among the given embedded texts, ignoring letter case; the first match wins.
 */
#include "builtin_text.hpp"

#include "letter_case.hpp"

namespace score_lambda_cli {

const BuiltinText *find_builtin(const BuiltinTexts &texts, std::string_view name) {
  for (const BuiltinText &t : texts)
    if (same_ignoring_case(t.name, name)) return &t;
  return nullptr;
}

}  // namespace score_lambda_cli
