// score-lambda --plot as a file on disk: the format comes from the name's
// ending, and a picture is replaced whole or not at all. A write that fails
// part-way (a file-size limit, a converter that gives up, a full device)
// and an interrupt during the PNG conversion both leave the old picture as
// it was and no temporary file, in the target's directory or in $TMPDIR.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run_tool.hpp"

namespace {

const char kOldPicture[] = "the old picture\n";
// Above this size the file-size limit stops a write: far below any plot.
constexpr rlim_t kFileSizeLimit = 4096;
// Longest wait for the slow converter to start, and for it to be gone.
constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kGoneTimeout = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(20);

// The names in directory `dir`, sorted, without "." and "..".
std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// True once process `pid` has ended (a zombie no one has reaped yet counts).
bool ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && stat.compare(close, 3, ") Z") == 0;
}

bool have_converter() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }

// Writes an executable shell script.
void write_script(const std::string &path, const std::string &body) {
  ASSERT_TRUE(write_file(path, "#!/bin/sh\n" + body));
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

class PlotFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    tmp_ = make_temp_dir();
    bin_ = make_temp_dir();
    const char *path = std::getenv("PATH");
    path_ = "PATH=" + bin_ + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  }
  // The tool with the fake converters of bin_ first on PATH and its own TMPDIR.
  ToolRun run(const std::vector<std::string> &args, const std::function<void()> &in_child = {}) {
    return run_tool(args, "", dir_, {path_, "TMPDIR=" + tmp_}, in_child);
  }
  std::string dir_, tmp_, bin_, path_;
};

TEST_F(PlotFile, FormatComesFromTheEnding) {
  const struct {
    const char *name;
    std::string magic;  // the file's first bytes
    bool converted;
  } cases[] = {
      {"plot.svg", "<svg xmlns", false},
      {"plot.PNG", "\x89PNG\r\n\x1a\n", true},
      {"plot.pdf", "%PDF-", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.converted && !have_converter()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": rsvg-convert not installed\n";
      continue;
    }
    ToolRun r = run({"--plot", c.name, "-m", "PAM30"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ + c.name).substr(0, c.magic.size()), c.magic);
  }
  for (const char *refused : {"plot.txt", "plot", "plot.svg.bak"}) {
    SCOPED_TRACE(refused);
    ToolRun r = run({"--plot", refused, "-m", "PAM30"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("score-lambda: --plot ") + refused +
                         ": the name must end in .svg, .png or .pdf, the format to write\n");
  }
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"plot.PNG", "plot.pdf", "plot.svg"}));
  EXPECT_EQ(entries(tmp_), std::vector<std::string>{});
}

TEST_F(PlotFile, ReplacesTheOldPictureKeepingItsPermissions) {
  ASSERT_TRUE(write_file(dir_ + "plot.svg", kOldPicture));
  ASSERT_EQ(chmod((dir_ + "plot.svg").c_str(), 0640), 0);
  ToolRun r = run({"--plot", "plot.svg", "-m", "PAM30"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(dir_ + "plot.svg").rfind("<svg xmlns", 0), 0u);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "plot.svg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"plot.svg"});
}

TEST_F(PlotFile, AFailingWriteKeepsTheOldPicture) {
  ASSERT_EQ(mkdir((bin_ + "giving-up").c_str(), 0755), 0);
  write_script(bin_ + "giving-up/rsvg-convert", "cat >/dev/null; printf 'half a picture'; exit 1\n");
  ASSERT_EQ(mkdir((bin_ + "no-picture").c_str(), 0755), 0);
  write_script(bin_ + "no-picture/rsvg-convert", "cat >/dev/null; printf 'no picture'\n");
  ASSERT_EQ(symlink("/dev/full", (dir_ + "full.svg").c_str()), 0);
  const auto file_size_limit = [] {
    const rlimit limit = {kFileSizeLimit, kFileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  const struct {
    const char *label;
    std::string name;
    bool limited;           // under the file-size limit
    bool real_converter;
    const char *converter;  // the fake one's directory under bin_ otherwise
    std::string err;
  } cases[] = {
      {"SVG beyond the file-size limit", "plot.svg", true, false, "giving-up",
       "score-lambda: plot.svg: cannot write: File too large\n"},
      {"PNG beyond the file-size limit", "plot.png", true, true, "",
       "score-lambda: plot.png: cannot write PNG: rsvg-convert failed\n"},
      {"a converter that gives up half-way", "plot.pdf", false, false, "giving-up",
       "score-lambda: plot.pdf: cannot write PDF: rsvg-convert failed\n"},
      {"a converter that succeeds with no picture", "plot.png", false, false, "no-picture",
       "score-lambda: plot.png: cannot write PNG: rsvg-convert wrote no PNG\n"},
      {"a full device, written in place", "full.svg", false, false, "giving-up",
       "score-lambda: full.svg: cannot write: No space left on device\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    if (c.real_converter && !have_converter()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": rsvg-convert not installed\n";
      continue;
    }
    if (c.name != "full.svg") {
      ASSERT_TRUE(write_file(dir_ + c.name, kOldPicture));
    }
    const std::string bin = c.real_converter ? "" : bin_ + c.converter + ":";
    ToolRun r = run_tool({"--plot", c.name, "-m", "PAM30"}, "", dir_,
                         {"PATH=" + bin + path_.substr(5), "TMPDIR=" + tmp_},
                         c.limited ? std::function<void()>(file_size_limit) : nullptr);
    EXPECT_EQ(r.exit_status, 2);
    // The tool's own line comes last (a converter says why it failed first).
    ASSERT_GE(r.err.size(), c.err.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
    if (c.name != "full.svg") {
      EXPECT_EQ(read_file(dir_ + c.name), kOldPicture);
    }
    std::vector<std::string> left = entries(dir_);
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string &n) { return n.rfind('.', 0) == 0; }),
              0)
        << "a temporary file left in the target's directory";
    EXPECT_EQ(entries(tmp_), std::vector<std::string>{});
  }
}

// An interrupt while the converter runs: the tool ends by that signal, the
// converter with it, and nothing it was writing is left.
TEST_F(PlotFile, AnInterruptLeavesNoTemporaryFile) {
  const std::string started = make_temp_dir() + "converter";
  write_script(bin_ + "rsvg-convert",
               "cat >/dev/null; printf 'half a picture'; echo $$ > \"" + started +
                   "\"; exec sleep 30\n");
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    unlink(started.c_str());
    ASSERT_TRUE(write_file(dir_ + "plot.png", kOldPicture));
    const std::string tool = SCORE_LAMBDA_TOOL;
    const std::string tmpdir = "TMPDIR=" + tmp_;
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      putenv(const_cast<char *>(path_.c_str()));
      putenv(const_cast<char *>(tmpdir.c_str()));
      freopen("/dev/null", "w", stdout);
      execl(tool.c_str(), tool.c_str(), "--plot", "plot.png", "-m", "PAM30", nullptr);
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string converter;
    for (auto end = std::chrono::steady_clock::now() + kStartTimeout;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(kPoll)) {
      converter = read_file(started);
      if (!converter.empty() && converter.back() == '\n') break;
    }
    ASSERT_FALSE(converter.empty()) << "the converter never started";
    // The temporary file is there while the converter runs.
    std::vector<std::string> during = entries(dir_);
    EXPECT_EQ(during.size(), 2u);
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"plot.png"});
    EXPECT_EQ(read_file(dir_ + "plot.png"), kOldPicture);
    EXPECT_EQ(entries(tmp_), std::vector<std::string>{});
    const pid_t child = std::stoi(converter);
    bool gone = false;
    for (auto end = std::chrono::steady_clock::now() + kGoneTimeout;
         !gone && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(kPoll))
      gone = ended(child);
    EXPECT_TRUE(gone) << "the converter outlived the tool";
    if (!gone) kill(child, SIGKILL);
  }
  unlink(started.c_str());
}

}  // namespace
