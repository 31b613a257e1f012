// How the tool's readers number the lines of a text, for the fuzz targets
// that check the line an error names.
#pragma once

#include <string_view>

namespace fuzzing {

// Lines of `text` as the readers number them: one more than its newlines.
inline int line_count(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace fuzzing
