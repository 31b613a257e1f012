// Turning a picture from SVG into PNG or PDF through rsvg-convert, found on
// PATH. The SVG goes to the program through a pipe and the result comes
// back on a file descriptor, so the conversion itself writes no file of
// its own: an interrupted one leaves nothing behind.
#pragma once

#include <string>

namespace score_lambda_cli {

// The program that converts SVG.
inline constexpr const char *kSvgConverter = "rsvg-convert";

// Full path of `program` on $PATH, or "" when it is not there.
std::string find_on_path(const std::string &program);

// Runs `converter` (a path from find_on_path) on `svg` with output format
// `format` ("png", "pdf"), its standard output on `out_fd`. False, with
// *error saying why, when it cannot be started or does not succeed. While
// it runs, a cleanup signal (signal_cleanup.hpp) is passed on to it.
bool convert_svg(const std::string &converter, const std::string &svg, const char *format,
                 int out_fd, std::string *error);

}  // namespace score_lambda_cli
