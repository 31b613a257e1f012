// Writing a picture as PNG: the SVG is handed to rsvg-convert, found on PATH.
#pragma once

#include <string>

namespace score_lambda_cli {

// The program that turns SVG into PNG.
inline constexpr const char *kSvgToPngProgram = "rsvg-convert";

// True when `path` ends in ".png" (any letter case).
bool is_png_path(const std::string &path);

// Full path of `program` on $PATH, or "" when it is not there.
std::string find_on_path(const std::string &program);

// Writes `svg` as a PNG file at `path` through kSvgToPngProgram. False, with
// *error saying why, when the program is missing (nothing written) or fails
// (`path` may be left as the program left it).
bool write_png(const std::string &svg, const std::string &path, std::string *error);

}  // namespace score_lambda_cli
