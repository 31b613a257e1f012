// The bundled matrices (data/matrices) as tests take them: a reading that
// goes wrong fails the calling test instead of returning a message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/matrix_file.hpp"

namespace test_support {

// The scores of `letters` (rows and columns in that order) from the bundled
// file `name`, row-major, letters.size() squared. Fails the calling test
// (and returns an empty vector) when the file or a letter is missing.
std::vector<double> read_matrix_file(const std::string &name, std::string_view letters);

// The 20 x 20 amino-acid block of the bundled file `name`, row-major in
// kAminoOrder. Fails the calling test (and returns zeros) when it cannot be
// read.
ScoreBlock bundled(const std::string &name);

}  // namespace test_support
