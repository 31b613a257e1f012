/*
 * Finds an embedded matrix by name, ignoring letter case, with a linear scan that stops at the
 * first match.
 */
#include "builtin_matrices.hpp"

#include <cctype>

namespace score_lambda_cli {

const BuiltinMatrix *find_builtin_matrix(std::string_view name) {
  for (int k = 0; k < kBuiltinMatrixCount; k++) {
    std::string_view candidate = kBuiltinMatrices[k].name;
    if (candidate.size() != name.size()) continue;
    bool same = true;
    // Equal sizes, checked above, keep candidate[i] in range; the casts are needed because toupper
    // is undefined for negative char values.
    for (std::size_t i = 0; i < name.size(); i++)
      same = same && std::toupper(static_cast<unsigned char>(name[i])) ==
                         std::toupper(static_cast<unsigned char>(candidate[i]));
    if (same) return &kBuiltinMatrices[k];
  }
  return nullptr;
}

}  // namespace score_lambda_cli
