// Files built into the library: the bundled background tables
// (data/backgrounds/), their text embedded at build time by
// cmake/embed_texts.cmake.
#pragma once

#include "readers/embedded_texts.hpp"

namespace readers {

// The embedded background tables.
extern const BuiltinTexts kBundledBackgrounds;

}  // namespace readers
