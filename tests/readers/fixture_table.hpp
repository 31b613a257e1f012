// The readers' fixture table (fixtures/cases.tsv): one row per fixture
// file with what every front end must make of it.
#pragma once

#include <string>
#include <vector>

namespace readers_test {

struct FixtureCase {
  std::string kind;    // "matrix" or "background"
  std::string file;    // in fixtures/, or a named background
  std::string letters; // background: the matrix letters it is fitted to
  std::string outcome; // "ok", "error", "read-error", "fit-error"
  std::vector<std::string> fields;  // the rest of the row
};

// The rows of fixtures/cases.tsv (comments and blank lines skipped).
std::vector<FixtureCase> fixture_cases();

// fixtures/NAME.
std::string fixture_path(const std::string &name);

// `text` split at blanks.
std::vector<std::string> words(const std::string &text);

}  // namespace readers_test
