// The bash completion of score-lambda, written from the tool's own option
// table (the one --help prints), so that the two cannot disagree.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace score_lambda_cli {

// What to offer as the value of one option: fixed words, and file names
// too when `files` is set. An option that takes a value and has no entry
// here gets nothing offered (a number, a letter list).
struct CompletionValues {
  std::string option;  // its long name, "--matrix"
  std::vector<std::string> words;
  bool files = false;
};

// A bash script defining the completion of `command`: every option that
// `app` shows in --help (its short and long names), the values of
// `values`, and file names for arguments. Hidden options (those of no
// group) are left out.
std::string bash_completion(const CLI::App &app, const std::string &command,
                            const std::vector<CompletionValues> &values);

}  // namespace score_lambda_cli
