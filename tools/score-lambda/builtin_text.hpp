// Files built into the tool: the bundled score matrices (data/matrices/),
// their text embedded at build time by cmake/embed_texts.cmake.
#pragma once

#include <string_view>

namespace score_lambda_cli {

// One bundled file.
struct BuiltinText {
  const char *name;       // file name, e.g. "BLOSUM62"
  std::string_view text;  // the whole file
};

// The bundled files of one folder, in the order the build lists them.
struct BuiltinTexts {
  const BuiltinText *items;
  int count;

  const BuiltinText *begin() const { return items; }
  const BuiltinText *end() const { return items + count; }
};

// The embedded matrices, in the order --list shows them.
extern const BuiltinTexts kBuiltinMatrices;

// The file of `texts` called `name` (letter case ignored), or null.
const BuiltinText *find_builtin(const BuiltinTexts &texts, std::string_view name);

}  // namespace score_lambda_cli
