// Files built into the library: the bundled background tables
// (data/backgrounds/), their text embedded at build time by
// cmake/embed_texts.cmake.
#pragma once

#include <string_view>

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

// The embedded background tables.
extern const BuiltinTexts kBundledBackgrounds;

}  // namespace readers
