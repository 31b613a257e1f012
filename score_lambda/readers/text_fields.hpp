// The text layer shared by the matrix and background readers: lines (LF,
// CRLF or CR; a UTF-8 byte-order mark skipped), fields (blanks or commas;
// a field that begins with '#' starts a comment), numbers, and quoting a
// piece of the text back in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "readers/letter_case.hpp"

namespace readers {

// What stopped a reader: the 1-based line and field at fault (0 when no
// single one is) and what is wrong, without the file's name.
struct ReadFailure {
  int line = 0;
  int field = 0;
  std::string what;
};

// One line that holds fields: its 1-based number, its fields (views into
// the text, none empty) and whether a comma opened it (an empty first cell).
struct TextLine {
  int number = 0;
  std::vector<std::string_view> fields;
  bool empty_first_cell = false;
};

// Reads a text line by line, skipping lines without fields.
class LineReader {
 public:
  explicit LineReader(std::string_view text);

  // The next line that holds a field into *out; false at the end of the
  // text, or with *failure set for an empty cell other than the first (two
  // commas with only blanks between, or a comma ending the line).
  bool next(TextLine *out, ReadFailure *failure);
  bool failed() const { return failed_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_number_ = 0;
  bool failed_ = false;
};

// How a field reads as a number.
enum class NumberRead {
  ok,
  minus_infinity,  // "-inf", "-infinity" in any case: *value is -inf
  not_a_number,
  nan,
  plus_infinity,
  out_of_range,
  hexadecimal,
  digit_separator,
};

// Reads `field` as a decimal or scientific number into *value.
NumberRead read_number(std::string_view field, double *value);

// True for the reads that give a number (ok, minus_infinity).
inline bool is_number(NumberRead r) { return r == NumberRead::ok || r == NumberRead::minus_infinity; }

// The end of a sentence saying why a field is not taken: "is not a number",
// "is beyond the range of a double", ...
std::string number_problem(NumberRead r);

// Longest piece of a field quoted back in a message.
inline constexpr std::size_t kMaxQuotedChars = 24;

// `text` quoted for a message: printable ASCII as it is, a NUL byte as
// <NUL>, other bytes as \xNN; cut after kMaxQuotedChars bytes with "...".
std::string quote(std::string_view text);

// "1 score", "3 scores".
std::string count(std::size_t k, const char *noun);

}  // namespace readers
