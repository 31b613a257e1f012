// The bash completion the build installs: it offers exactly the options
// --help lists, the built-in names as values, and is what the tool writes
// from its option table now.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_tool.hpp"

namespace {

// The option names --help lists: the first field of each line that starts
// with two blanks and a dash ("  -m,--matrix TEXT ...").
std::set<std::string> help_options() {
  ToolRun help = run_tool({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  std::set<std::string> names;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::string field = line.substr(2, line.find(' ', 2) - 2);
    std::istringstream parts(field);
    for (std::string name; std::getline(parts, name, ',');) names.insert(name);
  }
  return names;
}

// What the completion offers for the command line `words`, the last of
// them being completed, in directory `dir`.
std::set<std::string> complete(const std::vector<std::string> &words, const std::string &dir) {
  std::string array;
  for (const std::string &w : words) array += " '" + w + "'";
  const std::string script = "cd '" + dir + "' && source '" SCORE_LAMBDA_COMPLETION_FILE
                             "' && COMP_WORDS=(" + array + ") && COMP_CWORD=" +
                             std::to_string(words.size() - 1) +
                             " && _score_lambda && printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::string quoted = "'";
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE *pipe = popen(("bash -c " + quoted).c_str(), "r");
  std::set<std::string> offered;
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run bash";
    return offered;
  }
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string word(line);
    if (!word.empty() && word.back() == '\n') word.pop_back();
    if (!word.empty()) offered.insert(word);
  }
  EXPECT_EQ(pclose(pipe), 0) << script;
  return offered;
}

TEST(Completion, OffersExactlyTheOptionsOfHelp) {
  const std::set<std::string> help = help_options();
  ASSERT_GT(help.size(), 10u);
  EXPECT_EQ(help.count("--score"), 1u);
  EXPECT_EQ(complete({"score-lambda", "-"}, "."), help);
}

TEST(Completion, OffersValuesAndFiles) {
  const std::string dir = make_temp_dir();
  ASSERT_TRUE(write_file(dir + "acgt.mat", "A 1\n"));
  ASSERT_TRUE(write_file(dir + "robinson.txt", "A 1\n"));
  const struct {
    std::vector<std::string> words;
    std::set<std::string> offered;
  } cases[] = {
      {{"score-lambda", "-m", "BLOSUM"},
       {"BLOSUM45", "BLOSUM50", "BLOSUM62", "BLOSUM80", "BLOSUM90"}},
      {{"score-lambda", "--matrix", "P"}, {"PAM30", "PAM70", "PAM250"}},
      {{"score-lambda", "--background", "r"}, {"robinson", "robinson.txt"}},
      {{"score-lambda", "--background", "i"}, {"implied"}},
      {{"score-lambda", "--plot", "a"}, {"acgt.mat"}},
      {{"score-lambda", "--threads", ""}, {}},
      {{"score-lambda", "--score", "4", "--search-space", ""}, {}},
      {{"score-lambda", "--tsv", "a"}, {"acgt.mat"}},
      {{"score-lambda", "--det"}, {"--details"}},
      {{"score-lambda", "nosuch"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(complete(c.words, dir), c.offered);
  }
}

// The file installed is the one the tool writes now (the build rewrites it
// whenever the tool changes).
TEST(Completion, InstalledFileIsTheToolsOwn) {
  ToolRun r = run_tool({"--bash-completion"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, read_file(SCORE_LAMBDA_COMPLETION_FILE));
}

}  // namespace
