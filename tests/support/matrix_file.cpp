#include "matrix_file.hpp"

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace test_support {

std::string matrix_dir() { return SCORE_LAMBDA_MATRIX_DIR; }

std::string read_amino_matrix(const std::string &name, ScoreBlock &out) {
  std::ifstream in(matrix_dir() + "/" + name);
  if (!in) return "cannot open " + name;

  std::vector<char> header;
  bool seen[kAmino][kAmino] = {};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || first[0] == '#') continue;
    if (header.empty()) {
      header.push_back(first[0]);
      for (std::string letter; fields >> letter;) header.push_back(letter[0]);
      continue;
    }
    const char *row = std::strchr(kAminoOrder, first[0]);
    std::vector<double> values;
    for (double v; fields >> v;) values.push_back(v);
    if (row == nullptr || *row == '\0') continue;
    if (values.size() != header.size()) return name + ": short row " + first;
    for (std::size_t c = 0; c < header.size(); c++) {
      const char *col = std::strchr(kAminoOrder, header[c]);
      if (col == nullptr || *col == '\0') continue;
      out[(row - kAminoOrder) * kAmino + (col - kAminoOrder)] = values[c];
      seen[row - kAminoOrder][col - kAminoOrder] = true;
    }
  }
  for (auto &r : seen)
    for (bool s : r)
      if (!s) return name + ": not all 20 x 20 amino-acid scores present";
  return "";
}

}  // namespace test_support
