// How the library's readers number the lines of a text, for the fuzz targets
// that check the line an error names.
#pragma once

#include <string_view>

namespace fuzzing {

// Lines of `text` as the readers number them: one more than its line ends
// (LF, CR LF or CR).
inline int line_count(std::string_view text) {
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); i++)
    lines += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  return lines;
}

}  // namespace fuzzing
