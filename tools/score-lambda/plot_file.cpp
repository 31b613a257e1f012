/*
 * Takes finished SVG text and puts it on disk in the format that the path's ending picks. SVG is
 * written straight into a pending file, while PNG and PDF go through an external converter that
 * writes to the pending file's descriptor. The target changes only at commit, so each failing step
 * returns before it with a message in *error.
 */
#include "plot_file.hpp"

#include <unistd.h>

#include <string>
#include <string_view>

#include "letter_case.hpp"
#include "pending_file.hpp"
#include "svg_convert.hpp"

namespace score_lambda_cli {
namespace {

// The first bytes of every PNG and of every PDF file.
constexpr std::string_view kPngMagic = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kPdfMagic = "%PDF-";

// True when the file open on `fd` begins with `magic`.
bool begins_with(int fd, std::string_view magic) {
  std::string head(magic.size(), '\0');
  // pread takes an explicit offset of 0, so the check neither depends on nor moves the position
  // the writer left; a file shorter than the magic fails the length test.
  return pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
         head == magic;
}

bool ends_with_ignoring_case(const std::string &path, std::string_view ending) {
  // The strict > keeps the subtraction from wrapping and refuses a path that is nothing but the
  // ending: ".svg" has 4 characters, not more than 4.
  return path.size() > ending.size() &&
         same_ignoring_case(std::string_view(path).substr(path.size() - ending.size()), ending);
}

}  // namespace

std::optional<PlotFormat> plot_format(const std::string &path) {
  const struct {
    std::string_view ending;
    PlotFormat format;
  } endings[] = {{".svg", PlotFormat::svg}, {".png", PlotFormat::png}, {".pdf", PlotFormat::pdf}};
  for (const auto &e : endings)
    if (ends_with_ignoring_case(path, e.ending)) return e.format;
  return std::nullopt;
}

bool write_plot_file(const std::string &svg, PlotFormat format, const std::string &path,
                     std::string *error) {
  if (format == PlotFormat::svg) {
    PendingFile file(path);
    if (file.ok() && file.write(svg) && file.commit()) return true;
    *error = file.error();
    return false;
  }
  const char *name = format == PlotFormat::png ? "PNG" : "PDF";
  const char *option = format == PlotFormat::png ? "png" : "pdf";
  // Looked up before the pending file is opened, so a missing converter leaves the target's
  // directory untouched.
  const std::string converter = find_on_path(kSvgConverter);
  if (converter.empty()) {
    *error = std::string("cannot write ") + name + ": " + kSvgConverter +
             " is not on PATH; give a .svg file name for the SVG picture";
    return false;
  }
  PendingFile file(path);
  if (!file.ok()) {
    *error = file.error();
    return false;
  }
  std::string why;
  if (!convert_svg(converter, svg, option, file.fd(), &why)) {
    *error = std::string("cannot write ") + name + ": " + why;
    return false;
  }
  if (file.replaces() && !begins_with(file.fd(), format == PlotFormat::png ? kPngMagic : kPdfMagic)) {
    *error = std::string("cannot write ") + name + ": " + kSvgConverter + " wrote no " + name;
    return false;
  }
  if (!file.commit()) {
    *error = file.error();
    return false;
  }
  return true;
}

}  // namespace score_lambda_cli
