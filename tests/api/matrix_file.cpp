/*
 * Turns a bundled matrix file into a flat score vector: rows are first stored by letter, then
 * picked in the caller's order, so the order of letters in the file does not matter.
 */
#include "matrix_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

const char kAminoAcids[] = "ARNDCQEGHILKMFPSTWYV";

std::string matrix_path(const std::string &name) {
  return std::string(SCORE_LAMBDA_MATRICES) + "/" + name;
}

std::vector<double> read_matrix_file(const std::string &name, const std::string &letters) {
  std::ifstream file(matrix_path(name));
  EXPECT_TRUE(file.good()) << "cannot open " << matrix_path(name);
  std::string line, header;
  std::map<char, std::vector<double>> rows;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string first;
    if (!(in >> first) || first[0] == '#') continue;
    if (header.empty()) {
      // `first` already holds the header's first letter, so it goes in before the rest; a letter's
      // position in `header` is then its column in every row.
      header += first[0];
      for (std::string letter; in >> letter;) header += letter[0];
      continue;
    }
    std::vector<double> row;
    for (double value; in >> value;) row.push_back(value);
    EXPECT_EQ(row.size(), header.size()) << name << ": ragged row " << first;
    rows[first[0]] = row;
  }

  std::vector<double> scores;
  // After a failed open `rows` is empty, so the first lookup here ends in the empty return.
  for (char r : letters)
    for (char c : letters) {
      auto row = rows.find(r);
      std::size_t column = header.find(c);
      if (row == rows.end() || column == std::string::npos) {
        ADD_FAILURE() << name << ": no letter " << r << " or " << c;
        return {};
      }
      scores.push_back(row->second[column]);
    }
  return scores;
}
