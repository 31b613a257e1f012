// Writing the --plot picture: SVG as drawn, or PNG or PDF converted from it
// (svg_convert.hpp), chosen by the file name's ending. The file is replaced
// whole or not at all (pending_file.hpp).
#pragma once

#include <optional>
#include <string>

namespace score_lambda_cli {

enum class PlotFormat { svg, png, pdf };

// The format a file name's ending asks for (".svg", ".png", ".pdf", any
// letter case), or nullopt for any other name.
std::optional<PlotFormat> plot_format(const std::string &path);

// Writes `svg` to `path` in `format`. False, with *error saying why
// ("cannot write: File too large", "cannot write PNG: rsvg-convert is not
// on PATH; ...", a converter that fails or writes no PNG or PDF), when
// anything fails; the file that was at `path` is then kept as it was, and
// no temporary file is left.
bool write_plot_file(const std::string &svg, PlotFormat format, const std::string &path,
                     std::string *error);

}  // namespace score_lambda_cli
