/*
 * Turns the tab-separated table cases.tsv into FixtureCase rows that tests can loop over. Each
 * line is split at its tabs, then its cells are shared out by kind, which decides where the free
 * columns begin. A table that can't be opened gives no rows and no error.
 */
#include "fixture_table.hpp"

#include <fstream>
#include <sstream>

namespace readers_test {
namespace {

std::vector<std::string> split_tabs(const std::string &line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    // Empty cells are kept, so columns hold their positions: "a", tab, tab, "b" gives three
    // fields.
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

std::string fixture_path(const std::string &name) {
  return std::string(SCORE_LAMBDA_READER_FIXTURES) + "/" + name;
}

std::vector<FixtureCase> fixture_cases() {
  std::vector<FixtureCase> cases;
  std::ifstream in(fixture_path("cases.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split_tabs(line);
    FixtureCase c;
    c.kind = f[0];
    c.file = f[1];
    std::size_t rest = 3;
    // A matrix row has no letters column, so its outcome is cell 2 and the rest starts at cell 3.
    if (c.kind == "matrix") {
      c.outcome = f[2];
    } else {
      c.letters = f[2];
      c.outcome = f[3];
      rest = 4;
    }
    c.fields.assign(f.begin() + static_cast<long>(std::min(rest, f.size())), f.end());
    cases.push_back(c);
  }
  return cases;
}

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

}  // namespace readers_test
