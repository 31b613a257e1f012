#include "score_matrices.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hardening {

const char kAminoAcids[] = "ARNDCQEGHILKMFPSTWYV";

std::string matrix_path(const std::string &name) {
  return std::string(SCORE_LAMBDA_MATRIX_DIR) + "/" + name;
}

namespace {

[[noreturn]] void unreadable(const std::string &name, const char *why) {
  std::fprintf(stderr, "matrix %s: %s\n", name.c_str(), why);
  std::abort();
}

}  // namespace

// The file format: '#' comment lines, a header row of letters, then one row
// per letter that begins with the letter.
Scores published(const std::string &name, const std::string &letters) {
  std::ifstream in(matrix_path(name));
  if (!in) unreadable(name, "cannot open");
  std::string header, line;
  std::vector<std::string> rows;
  while (std::getline(in, line)) {
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    if (header.empty())
      header = line;
    else
      rows.push_back(line);
  }

  std::vector<char> columns;
  std::istringstream head(header);
  for (std::string letter; head >> letter;) columns.push_back(letter[0]);

  const int n = static_cast<int>(letters.size());
  Scores m{n, std::vector<double>(static_cast<std::size_t>(n) * n, 0.0)};
  int found = 0;
  for (const std::string &row : rows) {
    std::istringstream fields(row);
    std::string letter;
    fields >> letter;
    std::size_t r = letters.find(letter[0]);
    for (char column : columns) {
      double score;
      if (!(fields >> score)) unreadable(name, "short row");
      std::size_t c = letters.find(column);
      if (r != std::string::npos && c != std::string::npos) {
        m.at(static_cast<int>(r), static_cast<int>(c)) = score;
        found++;
      }
    }
  }
  if (found != n * n) unreadable(name, "letter missing");
  return m;
}

Scores published(const std::string &name) { return published(name, kAminoAcids); }

Scores scaled(Scores m, double factor) {
  for (double &x : m.s) x *= factor;
  return m;
}

Scores filled(int n, double value) {
  return Scores{n, std::vector<double>(static_cast<std::size_t>(n) * n, value)};
}

Scores with_row(Scores m, int row, double value) {
  for (int j = 0; j < m.n; j++) m.at(row, j) = value;
  return m;
}

Scores with_copied_row(Scores m, int source, const std::vector<int> &copies) {
  for (int row : copies)
    for (int j = 0; j < m.n; j++) m.at(row, j) = m.at(source, j);
  return m;
}

Scores with_score(Scores m, int i, int j, double value) {
  m.at(i, j) = value;
  return m;
}

}  // namespace hardening
