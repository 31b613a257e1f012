// Comparing names and labels the way a person types them: ASCII letters
// match in either case, every other byte only itself. Inline, so that the
// tool, which sees only the library's exported entries, shares it too.
#pragma once

#include <cctype>
#include <cstddef>
#include <string_view>

namespace readers {

// True when `a` and `b` are the same apart from ASCII letter case.
inline bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace readers
