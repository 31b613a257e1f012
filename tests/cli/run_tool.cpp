/*
 * Starts a program in a child process with its three standard streams redirected to files in a
 * fresh temporary directory, and reads the output files back after the child has ended. Because
 * files stand in for pipes, the parent can simply wait: a full pipe buffer cannot block the child.
 * Paths are built by plain concatenation, so the directory name has to end in a slash.
 */
#include "run_tool.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

std::string make_temp_dir() {
  std::string pattern = testing::TempDir() + "score-lambda-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return testing::TempDir();
  return pattern + "/";
}

bool write_file(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  return static_cast<bool>(f);
}

std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

ToolRun run_tool(const std::vector<std::string> &args, const std::string &input,
                 const std::string &cwd, const std::vector<std::string> &env,
                 const std::function<void()> &in_child) {
  const std::string dir = make_temp_dir();
  const std::string in_path = dir + "stdin", out_path = dir + "stdout", err_path = dir + "stderr";
  ToolRun run;
  if (!write_file(in_path, input)) return run;

  std::vector<std::string> argv_storage = {SCORE_LAMBDA_TOOL};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // These pointers refer into argv_storage, which must not grow or change after this loop.
  for (std::string &a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input.empty() ? "/dev/null" : in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    for (const std::string &variable : env) putenv(const_cast<char *>(variable.c_str()));
    if (in_child) in_child();
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stream buffers inherited
    // from the test process.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  // After death by a signal exit_status stays -1, but the output is still collected.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}
