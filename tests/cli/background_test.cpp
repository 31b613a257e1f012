// score-lambda --background: lambda, K and H for a background beside the
// implied lambda, in the text, --details and --json outputs.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_tool.hpp"
#include "tool_lines.hpp"

namespace {

// Under uniform letters a pair matches with chance 1/4, so the expected score is (5 - 3 * 4) / 4 =
// -1.75, negative as a lambda requires.
const char kNucleotides[] =
    "   A  C  G  T\n"
    "A  5 -4 -4 -4\n"
    "C -4  5 -4 -4\n"
    "G -4 -4  5 -4\n"
    "T -4 -4 -4  5\n";

// Compared as text down to the last digit, so even a change in rounding fails the tests that use
// it. It is also the first line of the block that --details prints.
const char kBlosum62Robinson[] =
    "  background robinson: lambda = 0.31760595763580218, K = 0.13374049981460523, "
    "H = 0.40121452449747269 nats\n";

// Each test gets its own directory of small matrices and frequency tables, and the tool runs
// inside it. The arguments can therefore be bare file names, and the expected messages can quote
// them without a path that changes from run to run.
class Background : public testing::Test {
 protected:
  // A failed write is fatal here, so googletest skips the test body rather than running the tool
  // on missing files.
  void SetUp() override {
    dir_ = make_temp_dir();
    ASSERT_TRUE(write_file(dir_ + "acgt.mat", kNucleotides));
    ASSERT_TRUE(write_file(dir_ + "plain.txt", "5 -4\n-4 5\n"));
    // Over two uniform letters the expected score is (3 - 1 - 1 + 3) / 4 = 1, the figure the "not
    // negative" message quotes.
    ASSERT_TRUE(write_file(dir_ + "positive.mat", "   A  B\nA  3 -1\nB -1  3\n"));
    ASSERT_TRUE(write_file(dir_ + "zero.mat", "   A  B  C\nA  0  0  0\nB  0  5 -4\nC  0 -4  5\n"));
    // The same letters as acgt.mat, with a full-line comment and a trailing one that the reader
    // has to skip.
    ASSERT_TRUE(write_file(dir_ + "acgt.txt", "# nucleotides\nA 0.3\nC 0.2\nG 0.2  # Gly\nT 0.3\n"));
    // Sums to 1 but has no T, so the error must come from matching the letters and not from the
    // total.
    ASSERT_TRUE(write_file(dir_ + "acg.txt", "A 0.3\nC 0.2\nG 0.5\n"));
    ASSERT_TRUE(write_file(dir_ + "bad.txt", "A 0.3\nC\n"));
    // The table of acgt.txt times 100 and in lower case; its case expects the very same figures.
    ASSERT_TRUE(write_file(dir_ + "percent.txt", "a 30\nc 20\ng 20\nt 30\n"));
    // The expected score under uniform letters is exactly 0, the boundary that still counts as not
    // negative.
    ASSERT_TRUE(write_file(dir_ + "even.txt", "1 -1\n-1 1\n"));
    // All scores in the last row are -1, so no positive lambda can bring that row's sum of q_j
    // exp(lambda s_ij) up to 1. The uniform expected score is still negative, -3 / 9, so a given
    // background does have a lambda.
    ASSERT_TRUE(write_file(dir_ + "rejected.txt", "2 -1 -1\n-1 2 -1\n-1 -1 -1\n"));
  }
  ToolRun run(const std::vector<std::string> &args) { return run_tool(args, "", dir_); }
  std::string dir_;
};

// The lines of `out` that --background adds (one starting "  background ",
// and its --details lines, indented further), or, with `keep` false, all
// the others.
std::string background_lines(const std::string &out, bool keep = true) {
  std::string kept;
  // Carries over from line to line: an indented line belongs to the background only when it
  // directly follows a background line or another of its details. Other lines indented by four
  // blanks stay with the rest of the output.
  bool in_background = false;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    // One past the newline, so each piece keeps its line end and a last line without one runs to
    // the end of the text. The kept and the dropped lines together make up the whole output.
    end = end == std::string::npos ? out.size() : end + 1;
    std::string line = out.substr(at, end - at);
    // rfind with position 0 tests for a prefix. A line starting "  default background " does not
    // match, so these lines count as ordinary output here.
    in_background = line.rfind("  background ", 0) == 0 ||
                    (in_background && line.rfind("    ", 0) == 0);
    if (in_background == keep) kept += line;
    at = end;
  }
  return kept;
}

// Each case checks the exit status, the background lines of the output and the whole error text.
// The other output lines are filtered out, so an empty `out` means no background line, not an
// empty output.
TEST_F(Background, AddsLambdaKAndHToEveryMatrix) {
  struct Case {
    const char *label;
    std::vector<std::string> args;
    int exit_status;
    std::string out;
    std::string err;
  };
  // In these cases status 0 goes with figures found, 1 with a background that yields none, and 2
  // with an error on stderr. Matrices given by -m are reported before files, whatever their order
  // on the command line.
  const Case cases[] = {
      {"robinson on BLOSUM62", {"--background", "robinson", "-m", "BLOSUM62"}, 0,
       kBlosum62Robinson, ""},
      {"a file, matched by letter", {"--background", "acgt.txt", "acgt.mat"}, 0,
       "  background acgt.txt: lambda = 0.18017429937012214, K = 0.16258153729878871, "
              "H = 0.31719493365268159 nats\n", ""},
      {"implied for a matrix without lambda", {"--background", "implied", "-m", "PAM250"}, 1,
       "  background implied: not available: the matrix implies no lambda, so no "
                "background\n", ""},
      {"implied for an undetermined lambda", {"--background", "implied", "zero.mat"}, 1,
       "  background implied: not available: the matrix implies no lambda, so no "
                "background\n", ""},
      {"uniform with a positive expected score", {"--background", "uniform", "positive.mat"}, 1,
       "  background uniform: no lambda: expected score 1 is not negative\n", ""},
      {"a letter missing from the file, the next matrix still done",
       {"--background", "acg.txt", "acgt.mat", "-m", "BLOSUM62"}, 2, "",
       "score-lambda: BLOSUM62: background acg.txt: no frequency for letter 'R'\n"
       "score-lambda: acgt.mat: background acg.txt: no frequency for letter 'T'\n"},
      {"a matrix without letters", {"--background", "acgt.txt", "plain.txt"}, 2, "",
       "score-lambda: plain.txt: background acgt.txt: the matrix has no letter names to match "
       "the table's\n"},
      {"a named table on other letters",
       {"--background", "robinson", "acgt.mat", "--letters", "ACGT"}, 2, "",
       "score-lambda: acgt.mat: background robinson: it is for the 20 amino acids "
       "ARNDCQEGHILKMFPSTWYV, not for the letters ACGT\n"},
      {"a table in percent, said so", {"--background", "percent.txt", "acgt.mat"}, 0,
       "  background percent.txt: lambda = 0.18017429937012214, K = 0.16258153729878871, "
       "H = 0.31719493365268159 nats\n"
       "    frequencies read as percent (they sum to 100), divided by 100\n", ""},
      // With q uniform, each row's sum of q_j exp(lambda s_ij) is the same
      // here, so p has no say: the lambda of the uniform background, to
      // rounding (0.19152928339043451 from the matrix's own solve).
      {"p and q apart", {"--background", "acgt.txt", "--subject-background", "uniform", "acgt.mat"},
       0, "  background acgt.txt, subject uniform: lambda = 0.19152928339043096, K = "
       "0.17552888917128104, H = 0.35672385105693055 nats\n", ""},
      {"no such background", {"--background", "nosuch", "-m", "BLOSUM62"}, 2, "",
       "score-lambda: --background nosuch: cannot open: No such file or directory (not a file, "
       "nor one of the named backgrounds: uniform, implied, robinson)\n"},
      {"no such subject background", {"--background", "uniform", "--subject-background", "nosuch"},
       2, "",
       "score-lambda: --subject-background nosuch: cannot open: No such file or directory (not a "
       "file, nor one of the named backgrounds: uniform, implied, robinson)\n"},
      {"a malformed file", {"--background", "bad.txt"}, 2, "",
       "score-lambda: --background bad.txt:2: expected a letter and its frequency, found 1 "
       "field\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(background_lines(r.out), c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Background, DetailsGiveTheSeriesAndTheLattice) {
  ToolRun r = run({"--background", "robinson", "-m", "BLOSUM62", "--details"});
  EXPECT_EQ(r.exit_status, 0);
  // The block must close the output. H in bits is H in nats over ln 2: 0.4012 / 0.6931 = 0.5788.
  std::string tail = std::string(kBlosum62Robinson) +
                     "    H = 0.57883020482512737 bits, expected score = -0.95212416980000003, "
                     "lattice span = 1\n"
                     "    sigma = 1.5398581940203067 from 294 terms, the rest at most 4.64e-13\n";
  // Stops the test when the output is too short; the unsigned subtraction below would wrap and
  // substr would throw.
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST_F(Background, JsonCarriesTheFigures) {
  ToolRun r = run({"--background", "robinson", "-m", "BLOSUM62", "-m", "PAM250", "--json"});
  EXPECT_EQ(r.exit_status, 0);  // the figures asked for are there for both
  nlohmann::json results = nlohmann::json::parse(r.out)["results"];
  ASSERT_EQ(results.size(), 2u);
  const nlohmann::json &s = results[0]["statistics"];
  EXPECT_EQ(s["background"], "robinson");
  EXPECT_EQ(s["source"], "option");
  EXPECT_EQ(s["status"], "ok");
  // The tolerances are half a unit in the last digit given, so these check rounded figures: K =
  // 0.13374 passes as 0.134.
  EXPECT_NEAR(s["lambda"].get<double>(), 0.3176, 0.00005);
  EXPECT_NEAR(s["k"].get<double>(), 0.134, 0.0005);
  EXPECT_NEAR(s["relative_entropy"].get<double>(), 0.401, 0.0005);
  EXPECT_EQ(s["delta"], 1.0);
  EXPECT_EQ(s["sigma_terms"], 294);
  // PAM250 has no implied lambda but does have figures for this background.
  EXPECT_EQ(results[1]["status"], "no_root");
  EXPECT_EQ(results[1]["statistics"]["status"], "ok");
}

TEST_F(Background, TsvAddsItsColumns) {
  // The unreadable file sets the exit status to 2, yet the row for BLOSUM62 must still be written.
  ToolRun r = run({"--background", "robinson", "-m", "BLOSUM62", "--tsv", "nosuch.mat"});
  EXPECT_EQ(r.exit_status, 2);
  const std::string header = r.out.substr(0, r.out.find('\n'));
  // Taking everything from the reason column onwards pins both the order of the new columns and
  // their place at the end of the header.
  EXPECT_EQ(header.substr(header.find("\treason")),
            "\treason\tbackground\tbackground_status\tbackground_lambda\tK\tbackground_H"
            "\tbackground_source");
  EXPECT_NE(r.out.find("\trobinson\tok\t0.31760595763580218\t0.13374049981460523\t"
                       "0.40121452449747269\toption\n"),
            std::string::npos)
      << r.out;
  // The row of an unreadable input has every column, empty.
  EXPECT_NE(r.out.find("\tinput_error\t"), std::string::npos) << r.out;
  // The search starts before the final newline, so it finds the one ahead of the last row. That
  // row must end in six tabs and a newline, 7 characters, one tab for each of the six background
  // columns.
  EXPECT_EQ(r.out.substr(r.out.rfind("\n", r.out.size() - 2)).find("\t\t\t\t\t\t\n"),
            r.out.substr(r.out.rfind("\n", r.out.size() - 2)).size() - 7);
}

// The option adds its lines and changes nothing else, for a matrix with a
// lambda of its own; one without gets the default background's in their
// place.
TEST_F(Background, WithoutTheOptionNothingChanges) {
  ToolRun r = run({"-m", "BLOSUM62", "--json"});
  EXPECT_EQ(nlohmann::json::parse(r.out)["results"][0].count("statistics"), 0u);
  // With the background lines taken out, the run with the option must equal the run without it,
  // byte for byte.
  std::string with = run({"--background", "robinson", "-m", "BLOSUM62", "--details"}).out;
  EXPECT_EQ(run({"-m", "BLOSUM62", "--details"}).out, background_lines(with, false));
}

// A matrix without a lambda of its own gets the figures of its alphabet's
// default background (Robinson for the 20 amino acids, else uniform),
// labelled as such, and a line on choosing another; the exit status still
// says there was no implied lambda, unless --background asked for figures
// that were found.
TEST_F(Background, NoLambdaGetsTheDefaultBackground) {
  const struct {
    const char *label;
    std::vector<std::string> args;
    int exit_status;
    std::string lines;  // the background lines and the one after them
  } cases[] = {
      {"PAM250: Robinson", {"-m", "PAM250"}, 1,
       "  default background robinson: lambda = 0.2251526831748103, K = 0.086736585389120047, "
       "H = 0.22233698157948947 nats\n" + kAnotherBackground},
      {"PAM250 with --background: the figures asked for, status 0",
       {"-m", "PAM250", "--background", "robinson"}, 0,
       "  background robinson: lambda = 0.2251526831748103, K = 0.086736585389120047, "
       "H = 0.22233698157948947 nats\n"},
      {"letters that are not amino acids: uniform", {"rejected.txt"}, 1,
       "  default background uniform: lambda = 0.36220380276444319, K = 0.08987134926765826, "
       "H = 0.13606990592751064 nats\n" + kAnotherBackground},
      {"a letter hint instead", {"-m", "DNAFULL", "--all-letters"}, 1, ""},
      {"figures not found under the default", {"even.txt"}, 1,
       "  default background uniform: no lambda: expected score 0 is not negative\n" +
           kAnotherBackground},
      {"a matrix with a lambda gets none", {"acgt.mat"}, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_status, c.exit_status);
    // Finds the newline before the background line, trying the default form first and then the
    // form for a requested background. The comparison runs from there to the end of the output, so
    // anything printed after the expected lines fails the case.
    std::size_t at = r.out.find("\n  default background ");
    if (at == std::string::npos) at = r.out.find("\n  background ");
    EXPECT_EQ(at == std::string::npos ? "" : r.out.substr(at + 1), c.lines) << r.out;
    // Having no implied lambda is a result and not an error: even with status 1, nothing goes to
    // stderr.
    EXPECT_EQ(r.err, "");
  }
}

// Runs the same two matrices through both formats, one without a lambda of its own and one with,
// and compares the figures field by field.
TEST_F(Background, DefaultBackgroundIsTheSameInTsvAndJson) {
  ToolRun tsv = run({"--tsv", "-m", "PAM250", "-m", "BLOSUM62"});
  ToolRun json = run({"--json", "-m", "PAM250", "-m", "BLOSUM62"});
  // PAM250 alone makes the status 1; the default background's figures do not turn it into 0.
  EXPECT_EQ(tsv.exit_status, 1);
  EXPECT_EQ(json.exit_status, 1);
  std::istringstream lines(tsv.out);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    // getline yields no cell after a trailing tab: "a\t" gives only "a". The empty last field is
    // added by hand, or the BLOSUM62 row, which ends in empty columns, would come out one field
    // short of the header.
    if (!line.empty() && line.back() == '\t') fields.push_back("");
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), 3u) << tsv.out;
  const std::vector<std::string> &header = rows[0];
  // Looks a cell up by its header name. An unknown name gives a marker text and not an empty
  // string, so a missing column cannot pass for an empty one in the checks below.
  const auto column = [&](const std::vector<std::string> &row, const std::string &name) {
    for (std::size_t k = 0; k < header.size() && k < row.size(); k++)
      if (header[k] == name) return row[k];
    return std::string("(no column ") + name + ")";
  };
  const nlohmann::json results = nlohmann::json::parse(json.out)["results"];
  const nlohmann::json &s = results[0]["statistics"];
  EXPECT_EQ(column(rows[1], "background"), "robinson");
  EXPECT_EQ(column(rows[1], "background_source"), "default");
  EXPECT_EQ(column(rows[1], "background_status"), "ok");
  EXPECT_EQ(s["background"], "robinson");
  EXPECT_EQ(s["source"], "default");
  EXPECT_EQ(s["status"], "ok");
  // Exact equality is meant: both formats must print enough digits to read back as the same
  // double.
  EXPECT_EQ(std::stod(column(rows[1], "background_lambda")), s["lambda"].get<double>());
  EXPECT_EQ(std::stod(column(rows[1], "K")), s["k"].get<double>());
  EXPECT_EQ(std::stod(column(rows[1], "background_H")), s["relative_entropy"].get<double>());
  // A matrix with a lambda: the columns are there, empty, and JSON has none.
  EXPECT_EQ(rows[2].size(), header.size());
  EXPECT_EQ(column(rows[2], "background"), "");
  EXPECT_EQ(results[1].count("statistics"), 0u);
}

}  // namespace
