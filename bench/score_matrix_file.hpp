// Reader for the common substitution-matrix text format, shared by the
// benchmark and the speed tests: '#' comment lines, a header row of letters,
// then one row per letter. The 20 amino acids are taken in the order
// ARNDCQEGHILKMFPSTWYV; other letters of the file are ignored.
#pragma once

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace score_lambda_bench {

const int kAminoAcids = 20;
const char kAminoAcidOrder[] = "ARNDCQEGHILKMFPSTWYV";

// The 20 x 20 amino-acid block of the file at `path`, row-major in the order
// above, or an empty vector when the file cannot be read or lacks a pair.
inline std::vector<double> read_amino_acid_matrix(const std::string &path) {
  std::ifstream in(path);
  if (!in) return {};
  std::vector<double> scores(kAminoAcids * kAminoAcids, 0.0);
  std::vector<char> header;
  int found = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string token;
    if (!(fields >> token) || token[0] == '#') continue;
    if (header.empty()) {
      do header.push_back(token[0]);
      while (fields >> token);
      continue;
    }
    const char *row = std::strchr(kAminoAcidOrder, token[0]);
    std::vector<double> values;
    double value;
    while (values.size() < header.size() && fields >> value) values.push_back(value);
    if (row == nullptr || values.size() != header.size()) continue;
    for (std::size_t c = 0; c < header.size(); c++) {
      const char *col = std::strchr(kAminoAcidOrder, header[c]);
      if (col == nullptr || *col == '\0') continue;
      scores[(row - kAminoAcidOrder) * kAminoAcids + (col - kAminoAcidOrder)] = values[c];
      found++;
    }
  }
  if (found != kAminoAcids * kAminoAcids) return {};
  return scores;
}

}  // namespace score_lambda_bench
