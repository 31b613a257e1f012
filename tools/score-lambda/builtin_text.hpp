// Files built into the tool: the bundled score matrices (data/matrices/),
// their text embedded at build time by cmake/embed_texts.cmake, in the
// library's inline shape (readers/embedded_texts.hpp).
#pragma once

#include "readers/embedded_texts.hpp"

namespace score_lambda_cli {

using readers::BuiltinText;
using readers::BuiltinTexts;
using readers::find_builtin;

// The embedded matrices, in the order --list shows them.
extern const BuiltinTexts kBuiltinMatrices;

}  // namespace score_lambda_cli
