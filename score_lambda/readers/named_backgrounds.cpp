/*
 * Keeps one constant table of backgrounds, which both the look-up and the printed list walk, so a
 * new entry shows up in both.
 */
#include "readers/named_backgrounds.hpp"

#include <string>

#include "readers/bundled_texts.hpp"
#include "readers/text_fields.hpp"

namespace readers {
namespace {

// Order does not matter to fit_background, which compares the alphabet as a set.
constexpr const char *kAminoAcids = "ARNDCQEGHILKMFPSTWYV";

// The text of the bundled file `name`; empty when the build left it out.
std::string_view bundled(const char *name) {
  const BuiltinText *t = find_builtin(kBundledBackgrounds, name);
  return t == nullptr ? std::string_view() : t->text;
}

const NamedBackground *named() {
  // Built on the first call, when bundled() looks up the embedded text. The entry with a null name
  // ends the table, and both loops below rely on it being last.
  static const NamedBackground kNamed[] = {
      {"uniform", SCORE_LAMBDA_BACKGROUND_UNIFORM, nullptr, nullptr, {}},
      {"implied", SCORE_LAMBDA_BACKGROUND_IMPLIED, nullptr, nullptr, {}},
      {"robinson", SCORE_LAMBDA_BACKGROUND_TABLE, kAminoAcids, "amino acids", bundled("robinson")},
      {nullptr, SCORE_LAMBDA_BACKGROUND_TABLE, nullptr, nullptr, {}},
  };
  return kNamed;
}

}  // namespace

// The result points into the static table, so it stays valid and is not the caller's to free.
const NamedBackground *find_named_background(std::string_view name) {
  for (const NamedBackground *b = named(); b->name != nullptr; b++)
    if (same_ignoring_case(b->name, name)) return b;
  return nullptr;
}

const char *named_background_list() {
  // Static, so the pointer returned below outlives the call.
  static const std::string list = [] {
    std::string names;
    for (const NamedBackground *b = named(); b->name != nullptr; b++)
      names += (names.empty() ? "" : ", ") + std::string(b->name);
    return names;
  }();
  return list.c_str();
}

}  // namespace readers
