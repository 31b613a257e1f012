// The shape of files embedded at build time by cmake/embed_texts.cmake, and
// finding one by name. Inline, so that the tool, which sees only the
// library's exported entries, shares it for its bundled matrices.
#pragma once

#include <string_view>

#include "readers/letter_case.hpp"

namespace readers {

// One bundled file.
struct BuiltinText {
  const char *name;       // file name, e.g. "robinson"
  std::string_view text;  // the whole file
};

// The bundled files of one folder, in the order the build lists them.
struct BuiltinTexts {
  const BuiltinText *items;
  int count;

  const BuiltinText *begin() const { return items; }
  const BuiltinText *end() const { return items + count; }
};

// The file of `texts` called `name` (letter case ignored), or null.
inline const BuiltinText *find_builtin(const BuiltinTexts &texts, std::string_view name) {
  for (const BuiltinText &t : texts)
    if (same_ignoring_case(t.name, name)) return &t;
  return nullptr;
}

}  // namespace readers
