// The progress line: when it appears, what it says, that it wipes itself;
// and, end to end, that a slow solve shows it on a terminal only.
#include "progress.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "amino_matrix.hpp"
#include "run_tool.hpp"

namespace {

using score_lambda_cli::ProgressLine;

const std::string kErase = "\r\033[K";

struct Step {
  double time;  // seconds since the solve started
  long long done, total;
  std::string drawn;  // what this update writes
};

TEST(ProgressLine, DrawsOnlyForSlowSolvesAndWipesItself) {
  const struct {
    const char *label;
    std::vector<Step> steps;
    std::string wiped;  // what finish writes
  } cases[] = {
      {"a fast solve draws nothing", {{0.3, 900, 1000, ""}, {0.32, 1000, 1000, ""}}, ""},
      {"nothing in the first quarter second", {{0.1, 1, 1000000, ""}}, ""},
      {"a slow solve draws, at most every tenth of a second",
       {{0.3, 100, 1000, kErase + "M: 100 of about 1000 evaluations (10%), about 3 s left"},
        {0.35, 120, 1000, ""},
        {0.5, 250, 1000, kErase + "M: 250 of about 1000 evaluations (25%), about 2 s left"}},
       kErase},
      {"an estimate below the count made shows the count",
       {{2.0, 500, 100, kErase + "M: 500 of about 500 evaluations (100%), about 0 s left"}},
       kErase},
  };
  for (const auto &c : cases) {
    std::string written;
    double now = 10;
    ProgressLine line([&](const std::string &text) { written += text; }, [&] { return now; }, "M",
                      "evaluations");
    line.start();
    for (const Step &step : c.steps) {
      written.clear();
      now = 10 + step.time;
      EXPECT_EQ(ProgressLine::callback(step.done, step.total, &line), 0) << c.label;
      EXPECT_EQ(written, step.drawn) << c.label << " at " << step.time;
    }
    written.clear();
    line.finish();
    EXPECT_EQ(written, c.wiped) << c.label;
  }
}

// BLOSUM62 with every score divided by kSlowDivisor: lambda grows as much,
// and the grids with it. Chosen so that the solve takes well over the
// progress line's second even on a fast core (1.5 s there, with 1.3 million
// evaluations, under the default limit of two million).
constexpr double kSlowDivisor = 4000;
std::string slow_matrix() { return amino_matrix_text("BLOSUM62", {}, kSlowDivisor); }

// Output of `command` run by `script` on a terminal of its own (standard
// output and standard error both reach the terminal).
std::string on_a_terminal(const std::string &command, const std::string &dir) {
  const std::string log = dir + "typescript";
  const std::string shell = "script -q -e -c \"" + command + "\" '" + log + "' > /dev/null 2>&1";
  if (std::system(shell.c_str()) != 0) return "";
  return read_file(log);
}

// The tool's part end to end: a solver that reports progress (a preloaded
// stand-in) shows the line on a terminal, and not with --quiet nor when
// standard error is a file.
TEST(ProgressLine, ShownOnATerminalWhenTheSolverReportsProgress) {
  const std::string shim = SCORE_LAMBDA_PROGRESS_SHIM;
  if (shim.empty()) GTEST_SKIP() << "no preloading under sanitizers";
  const std::string dir = make_temp_dir();
  const std::string tool = "LD_PRELOAD='" + shim + "' '" + SCORE_LAMBDA_TOOL + "' ";
  const std::string shown = on_a_terminal(tool + "--matrix PAM30", dir);
  EXPECT_NE(shown.find("\r\033[KPAM30: "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" of about 1500 evaluations ("), std::string::npos) << shown;
  // Wiped before the result is printed.
  EXPECT_NE(shown.find("\r\033[KPAM30: lambda = "), std::string::npos) << shown;
  const std::string quiet = on_a_terminal(tool + "--quiet --matrix PAM30", dir);
  EXPECT_EQ(quiet.find(" evaluations ("), std::string::npos) << quiet;
  EXPECT_NE(quiet.find("PAM30: lambda = "), std::string::npos) << quiet;
  ToolRun piped = run_tool({"--matrix", "PAM30"}, "", "", {"LD_PRELOAD=" + shim});
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.err, "");
}

// The library's own progress reports, on a solve slow enough to show them.
TEST(ProgressLine, ShownOnATerminalForASlowSolveOnly) {
  const std::string dir = make_temp_dir();
  ASSERT_TRUE(write_file(dir + "slow.mat", slow_matrix()));
  const std::string tool = std::string("'") + SCORE_LAMBDA_TOOL + "' ";
  const std::string shown = on_a_terminal(tool + "'" + dir + "slow.mat'", dir);
  EXPECT_NE(shown.find(" evaluations ("), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << shown;
  const std::string quiet = on_a_terminal(tool + "--quiet '" + dir + "slow.mat'", dir);
  EXPECT_EQ(quiet.find(" evaluations ("), std::string::npos) << quiet;
  // Standard error not a terminal: nothing of it.
  ToolRun piped = run_tool({dir + "slow.mat"});
  EXPECT_EQ(piped.err, "");
}

}  // namespace
