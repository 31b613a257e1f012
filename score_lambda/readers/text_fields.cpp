/*
 * Splits text into lines, fields and numbers, and supplies the wording for whatever it turns down.
 * LineReader walks the text once and hands out fields that are views into it, so the text must
 * outlive every TextLine filled from it. read_number sorts one field into a NumberRead, and
 * number_problem turns that verdict into the end of a sentence, with quote and count supplying
 * other pieces.
 */
#include "readers/text_fields.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace readers {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when `s` is all of `word`, ignoring ASCII case.
bool is_word(std::string_view s, std::string_view word) { return same_ignoring_case(s, word); }

}  // namespace

LineReader::LineReader(std::string_view text) : text_(text) {
  // substr clamps its length, so a text shorter than the mark compares unequal and is left whole.
  if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text_.remove_prefix(kByteOrderMark.size());
}

bool LineReader::next(TextLine *out, ReadFailure *failure) {
  while (pos_ < text_.size()) {
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') end++;
    std::string_view line = text_.substr(pos_, end - pos_);
    // The line ends at LF, CR LF or CR.
    pos_ = end;
    // Testing CR before LF takes CR LF as one ending, which keeps the line number right; LF CR
    // would count as two.
    if (pos_ < text_.size() && text_[pos_] == '\r') pos_++;
    if (pos_ < text_.size() && text_[pos_] == '\n') pos_++;
    // Counted before any skipping, so blank and comment lines still advance the number.
    ++line_number_;

    out->number = line_number_;
    out->fields.clear();
    out->empty_first_cell = false;
    // Cells run from comma to comma; in each, fields are separated by blanks.
    int cells = 0;           // cells ended by a comma so far
    bool cell_has_field = false;
    int empty_cell = 0;      // 1-based field position of the first empty cell met
    std::size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (is_blank(c)) {
        i++;
      } else if (c == ',') {
        // Only a comma that opens the line may follow nothing. In ",1,,2" the first comma sets
        // empty_first_cell, and the third finds one field stored, so empty_cell is 2 and is
        // reported as field 3, counting the empty first cell.
        if (!cell_has_field) {
          if (cells == 0 && out->fields.empty())
            out->empty_first_cell = true;
          else if (empty_cell == 0)
            empty_cell = static_cast<int>(out->fields.size()) + 1;
        }
        cells++;
        cell_has_field = false;
        i++;
      } else if (c == '#') {
        // Reached only where a field would begin, so "A#1" stays one field. The trailing-comma
        // test after the loop still runs: "1, # x" has an empty second cell.
        break;  // a comment to the end of the line
      } else {
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i]) && line[i] != ',') i++;
        out->fields.push_back(line.substr(start, i - start));
        cell_has_field = true;
      }
    }
    // A comma that ends the line leaves an empty last cell.
    if (cells > 0 && !cell_has_field && empty_cell == 0 && !out->fields.empty())
      empty_cell = static_cast<int>(out->fields.size()) + 1;
    // Comes before the empty_cell test, so a line such as ",,," is skipped and not reported.
    if (out->fields.empty()) continue;  // blank, a comment, or commas only
    if (empty_cell != 0) {
      failed_ = true;
      *failure = {line_number_, empty_cell + (out->empty_first_cell ? 1 : 0),
                  "field " + std::to_string(empty_cell + (out->empty_first_cell ? 1 : 0)) +
                      " is empty (nothing between two commas, or a comma ending the line)"};
      // pos_ is already past this line. A false return has two meanings, and failed() tells this
      // one from the end of the text.
      return false;
    }
    return true;
  }
  return false;
}

// Checks the shape by hand before converting, so that each kind of refusal gets its own verdict.
// *value is written only for ok and minus_infinity.
NumberRead read_number(std::string_view field, double *value) {
  std::string_view body = field;
  char sign = 0;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    sign = body[0];
    body.remove_prefix(1);
  }
  if (is_word(body, "inf") || is_word(body, "infinity")) {
    if (sign != '-') return NumberRead::plus_infinity;
    *value = -HUGE_VAL;
    return NumberRead::minus_infinity;
  }
  if (is_word(body, "nan")) return NumberRead::nan;
  // Tested ahead of the digit scan, which would stop at the 'x' and report only not_a_number.
  if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X'))
    return NumberRead::hexadecimal;
  // digits [. digits] or . digits, then an optional exponent; a '_' or '\''
  // between digits is a digit separator.
  std::size_t i = 0, mantissa_digits = 0;
  bool separator = false;
  // Advances i over one run of digits. A separator passes only with a digit on both sides, so
  // "1_000" is consumed whole, while "1__0" stops at the first '_'.
  auto digits = [&](std::size_t *counted) {
    for (;;) {
      if (i < body.size() && is_digit(body[i])) {
        i++;
        ++*counted;
      } else if (i + 1 < body.size() && (body[i] == '_' || body[i] == '\'') && *counted > 0 &&
                 is_digit(body[i + 1])) {
        separator = true;
        i++;
      } else {
        return;
      }
    }
  };
  digits(&mantissa_digits);
  if (i < body.size() && body[i] == '.') {
    i++;
    // A separate counter keeps a separator from directly following the point. Adding it to the
    // mantissa count lets "5." and ".5" through but not ".".
    std::size_t fraction = 0;
    digits(&fraction);
    mantissa_digits += fraction;
  }
  if (mantissa_digits == 0) return NumberRead::not_a_number;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    i++;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) i++;
    std::size_t exponent = 0;
    digits(&exponent);
    if (exponent == 0) return NumberRead::not_a_number;
  }
  if (i != body.size()) return NumberRead::not_a_number;
  // Decided only once the whole field has the shape of a number: "1_000" gets this verdict,
  // "1_000z" is not_a_number.
  if (separator) return NumberRead::digit_separator;
  // from_chars takes a '-' but no '+'.
  std::string_view text = sign == '+' ? field.substr(1) : field;
  double parsed = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed,
                                   std::chars_format::general);
  // The range error is tested first, because the next test would report "1e999" as not_a_number.
  if (ec == std::errc::result_out_of_range || !std::isfinite(parsed)) return NumberRead::out_of_range;
  if (ec != std::errc() || ptr != text.data() + text.size()) return NumberRead::not_a_number;
  *value = parsed;
  return NumberRead::ok;
}

std::string number_problem(NumberRead r) {
  switch (r) {
    case NumberRead::ok:
    case NumberRead::minus_infinity:
      return "is a number";
    case NumberRead::not_a_number:
      return "is not a number";
    case NumberRead::nan:
      return "is not a number (NaN is not taken)";
    case NumberRead::plus_infinity:
      return "is infinite; only -inf (a forbidden pair) is taken";
    case NumberRead::out_of_range:
      return "is beyond the range of a double";
    case NumberRead::hexadecimal:
      return "is hexadecimal; numbers are decimal";
    case NumberRead::digit_separator:
      return "holds a digit separator; write the digits without it";
  }
  return "is not a number";
}

std::string quote(std::string_view text) {
  std::string out = "'";
  // The limit counts bytes of the input, not characters written, so an escaped byte uses up one of
  // the kMaxQuotedChars, not four.
  for (std::size_t i = 0; i < text.size() && i < kMaxQuotedChars; i++) {
    // Without the cast, a byte of 0x80 or more could be negative where char is signed, and would
    // print as a sign-extended value.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == 0) {
      out += "<NUL>";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (text.size() > kMaxQuotedChars) out += "...";
  return out + "'";
}

std::string count(std::size_t k, const char *noun) {
  return std::to_string(k) + " " + noun + (k == 1 ? "" : "s");
}

}  // namespace readers
