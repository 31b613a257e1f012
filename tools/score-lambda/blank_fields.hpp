// Splitting a line of a text input at blanks, as the matrix and background
// readers do: a blank is a space, tab, carriage return, vertical tab or
// form feed (a line break ends the line before it gets here).
#pragma once

#include <string_view>
#include <vector>

namespace score_lambda_cli {

// True when `c` separates fields.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits `line` at blanks into *tokens (cleared first): views into `line`,
// none empty.
inline void split_tokens(std::string_view line, std::vector<std::string_view> *tokens) {
  tokens->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) i++;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) i++;
    if (i > start) tokens->push_back(line.substr(start, i - start));
  }
}

}  // namespace score_lambda_cli
