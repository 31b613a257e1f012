/*
 * Writes an SVG picture as PNG by running an external converter found on PATH. The SVG text goes
 * into a temporary file, the child process reads that file by name and writes the target path
 * itself, and the parent waits for it and then removes the temporary file. Failures come back as
 * false with a message in *error.
 */
#include "svg_to_png.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "letter_case.hpp"

extern char **environ;

namespace score_lambda_cli {

bool is_png_path(const std::string &path) {
  constexpr std::string_view kPngEnding = ".png";
  // The size test comes first because substr throws when its start is past the end, as it would be
  // for "a".
  return path.size() >= kPngEnding.size() &&
         same_ignoring_case(std::string_view(path).substr(path.size() - kPngEnding.size()),
                            kPngEnding);
}

std::string find_on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string dirs = path;
  std::size_t start = 0;
  // With <=, an empty last entry still counts: "/bin:" gives "/bin", then start 5 equals the size
  // and yields "", searched as ".".
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

bool write_png(const std::string &svg, const std::string &path, std::string *error) {
  const std::string program = find_on_path(kSvgToPngProgram);
  if (program.empty()) {
    *error = std::string("cannot write PNG: ") + kSvgToPngProgram +
             " is not on PATH; give a .svg file name for the SVG picture";
    return false;
  }
  const char *tmp = std::getenv("TMPDIR");
  std::string svg_path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                         "/score-lambda-plot-XXXXXX";
  // mkstemp replaces the X's in place, so svg_path names the real file from here on.
  int fd = mkstemp(svg_path.data());
  if (fd < 0) {
    *error = std::string("cannot write PNG: no temporary file: ") + std::strerror(errno);
    return false;
  }
  bool written = write(fd, svg.data(), svg.size()) == static_cast<ssize_t>(svg.size());
  // close comes first in the && so that the descriptor is released even after a failed write.
  written = close(fd) == 0 && written;
  if (!written) {
    unlink(svg_path.c_str());
    *error = "cannot write PNG: temporary file not written";
    return false;
  }
  std::vector<std::string> args = {program, "--format", "png", "--output", path, svg_path};
  std::vector<char *> argv;
  // These pointers refer into args, which must stay unchanged until the spawn.
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // waitpid must not run after a failed spawn: a pid of 0 would wait for any child in the process
  // group.
  bool ok = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0;
  unlink(svg_path.c_str());
  if (!ok) {
    *error = std::string("cannot write PNG: ") + kSvgToPngProgram +
             (spawned != 0 ? std::string(" did not start: ") + std::strerror(spawned)
                           : std::string(" failed"));
    return false;
  }
  return true;
}

}  // namespace score_lambda_cli
