// Reading a whole input file into memory, up to
// SCORE_LAMBDA_MAX_INPUT_BYTES.
#pragma once

#include <string>

namespace readers {

// The text of the file `path` into *text; false with *error_number (the
// errno of the call that failed, 0 for a file too large) and *what
// ("cannot open: No such file or directory", "larger than 4194304 bytes").
bool read_bounded_file(const char *path, std::string *text, int *error_number, std::string *what);

}  // namespace readers
