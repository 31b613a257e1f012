// The backgrounds known by name: uniform and implied, which fit any
// letters, and the bundled tables, each for one alphabet.
#pragma once

#include <string_view>

#include "score_lambda/score_lambda.h"

namespace readers {

struct NamedBackground {
  const char *name;
  score_lambda_background_kind kind;
  const char *alphabet;       // TABLE: the letters it is for, run together; else null
  const char *alphabet_name;  // TABLE: what they are ("amino acids"); else null
  std::string_view text;      // TABLE: the bundled file; else empty
};

// The background called `name` (letter case ignored), or null.
const NamedBackground *find_named_background(std::string_view name);

// Their names, comma-separated: "uniform, implied, robinson".
const char *named_background_list();

}  // namespace readers
