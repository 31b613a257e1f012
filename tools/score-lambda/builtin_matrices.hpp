// Score matrices built into the tool: the text of the bundled matrix files
// under data/matrices/, embedded at build time.
#pragma once

#include <string_view>

namespace score_lambda_cli {

struct BuiltinMatrix {
  const char *name;       // file name, e.g. "BLOSUM62"
  std::string_view text;  // the whole file
};

// The embedded matrices, in the order --list shows them.
extern const BuiltinMatrix kBuiltinMatrices[];
extern const int kBuiltinMatrixCount;

// The matrix called `name` (letter case ignored), or null.
const BuiltinMatrix *find_builtin_matrix(std::string_view name);

}  // namespace score_lambda_cli
