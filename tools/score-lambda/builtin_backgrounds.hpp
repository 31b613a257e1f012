// Background tables built into the tool: the text of the files under
// data/backgrounds/, embedded at build time.
#pragma once

#include <string_view>

namespace score_lambda_cli {

struct BuiltinBackground {
  const char *name;       // file name, e.g. "robinson"
  std::string_view text;  // the whole file
};

extern const BuiltinBackground kBuiltinBackgrounds[];
extern const int kBuiltinBackgroundCount;

// The table called `name` (letter case ignored), or null.
const BuiltinBackground *find_builtin_background(std::string_view name);

}  // namespace score_lambda_cli
