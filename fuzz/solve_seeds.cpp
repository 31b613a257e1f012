// Writes seeds for the solve fuzz target.
//
//   solve_seeds MATRIX_DIR OUT_DIR   one seed per matrix file of MATRIX_DIR
//                                    (its 20 amino acids, or all its letters)
//   solve_seeds --edge OUT_DIR       the small edge seeds kept in
//                                    fuzz/corpus/solve
//
// Exit status 0 on success, 2 when a directory cannot be read or written.

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "matrix_file.hpp"
#include "solve_input.hpp"

namespace {

// Palette indices (see solve_input.cpp).
const std::uint8_t kMinus7 = 1, kMinus1 = 7, kZero = 8, kPlus1 = 9, kPlus4 = 12, kNaN = 17,
                   kPlusInf = 18, kMinusInf = 19, kMax = 20, kMinusMax = 21, kTiny = 24,
                   kSubnormal = 26, kMinusZero = 27, kSevenths = 30, kThousand = 31;
// First out-of-range size byte, equal to fuzzing::kOutOfRangeSizeByte; an added offset picks the
// entry of kOutOfRangeSizes, so + 4 gives INT_MAX.
const std::uint8_t kOutOfRange = 240;

// A failed open leaves the stream in its fail state and the write does not clear it, so the single
// test at the end covers opening too.
bool write_seed(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Builds the whole table in memory, then writes one file per entry, named after it. The index
// lists are mostly shorter than n * n because the reader repeats them: a lone kZero fills all 400
// scores of all-zero-20. The first failed write ends the run with 2, leaving earlier files in
// place.
int edge_seeds(const std::string &dir) {
  using fuzzing::write_palette_input;
  // Used at n = 24, a multiple of these four entries, so each row of that matrix comes out
  // identical.
  const std::vector<std::uint8_t> signs = {kPlus4, kMinus1, kMinus1, kPlus4};
  struct Seed {
    const char *name;
    std::vector<std::uint8_t> bytes;
  } seeds[] = {
      {"one-by-one-zero", write_palette_input(1, {kZero})},
      {"two-by-two", write_palette_input(2, {kPlus1, kMinus1, kMinus1, kPlus1})},
      {"four-by-four-nan", write_palette_input(4, {kPlus4, kMinus1, kNaN, kMinus1, kPlus4})},
      {"three-by-three-infinities", write_palette_input(3, {kPlusInf, kMinus1, kMinusInf, kPlus4})},
      {"all-zero-20", write_palette_input(20, {kZero})},
      {"all-minus-zero-20", write_palette_input(20, {kMinusZero})},
      {"extremes-20", write_palette_input(20, {kMax, kMinusMax, kMinusMax, kZero, kMax})},
      {"tiny-20", write_palette_input(20, {kTiny, kMinus7, kSubnormal, kMinus1})},
      {"bound-too-large-20", write_palette_input(20, {kSevenths, kMinus7})},
      {"thousand-20", write_palette_input(20, {kThousand, kMinus1, kPlus1, kMinus7, kPlus4})},
      {"signs-24", write_palette_input(24, signs)},
      {"size-zero", {kOutOfRange, 0}},
      {"size-int-max", {kOutOfRange + 4, 1}},
  };
  for (const Seed &seed : seeds)
    if (!write_seed(dir + "/" + seed.name, seed.bytes)) return 2;
  return 0;
}

// Files that do not parse, or whose selection fails, are passed over without affecting the status.
// A failed write sets the status to 2 but the loop goes on, so one bad output does not cost the
// remaining seeds.
int matrix_seeds(const std::string &matrix_dir, const std::string &dir) {
  DIR *listing = opendir(matrix_dir.c_str());
  if (listing == nullptr) return 2;
  int status = 0;
  while (dirent *entry = readdir(listing)) {
    std::string name = entry->d_name;
    // Skips "." and ".." along with hidden files.
    if (name[0] == '.') continue;
    std::ifstream in(matrix_dir + "/" + name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    score_lambda_cli::MatrixParse parse = score_lambda_cli::parse_matrix_text(text);
    if (!parse.matrix) continue;
    parse = score_lambda_cli::select_letters(*parse.matrix,
                                             score_lambda_cli::LetterChoice::preferred, "");
    // A larger n would not survive the size byte: 25 would be stored as 24 and read back as 1 + 24
    // % 24 = 1.
    if (!parse.matrix || parse.matrix->n > fuzzing::kMaxFuzzedAlphabet) continue;
    if (!write_seed(dir + "/" + name, fuzzing::write_solve_input(parse.matrix->n, parse.matrix->scores)))
      status = 2;
  }
  closedir(listing);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MATRIX_DIR OUT_DIR | --edge OUT_DIR\n", argv[0]);
    return 2;
  }
  std::string first = argv[1];
  // Both forms take two arguments, so only the first tells them apart; a matrix directory
  // literally called --edge has to be given as ./--edge.
  return first == "--edge" ? edge_seeds(argv[2]) : matrix_seeds(first, argv[2]);
}
