// Reading one input of the tool into memory: a file, or standard input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace score_lambda_cli {

// Largest input read; a score matrix of the largest accepted alphabet with
// generous comments is far smaller, and the cap keeps a stream such as
// /dev/zero from running on.
inline constexpr std::size_t kMaxInputBytes = std::size_t(4) << 20;

// Text of `path`, or of standard input when `path` is "-". On failure
// nullopt, with *error saying why ("cannot open: No such file or
// directory", "larger than ... bytes") and *error_number the errno of the
// call that failed (0 for an input too large).
std::optional<std::string> read_input(const std::string &path, std::string *error,
                                      int *error_number);

// The same without the errno, for choose_background's ReadText.
std::optional<std::string> read_input(const std::string &path, std::string *error);

}  // namespace score_lambda_cli
