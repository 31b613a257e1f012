// Running the score-lambda executable in a child process, for end-to-end
// tests: arguments and standard input in, exit status and both output
// streams out.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ToolRun {
  int exit_status = -1;  // -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Runs the tool with `args` (argv[1...]) and `input` on standard input (a
// regular file; /dev/null when `input` is empty), in directory `cwd` (the
// test's own when empty), with the variables `env` ("NAME=value") set;
// `in_child`, when given, runs in the child just before the tool starts
// (to set a resource limit, say).
ToolRun run_tool(const std::vector<std::string> &args, const std::string &input = "",
                 const std::string &cwd = "", const std::vector<std::string> &env = {},
                 const std::function<void()> &in_child = {});

// A fresh directory for one test's files; removed by no one (under the
// test framework's temporary directory).
std::string make_temp_dir();

// Writes `text` to `path`; false on failure.
bool write_file(const std::string &path, const std::string &text);

// Whole content of `path`, or "" when it cannot be read.
std::string read_file(const std::string &path);
