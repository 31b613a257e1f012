#include "background.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "blank_fields.hpp"
#include "builtin_text.hpp"
#include "letter_case.hpp"

namespace score_lambda_cli {
namespace {

constexpr std::string_view kUniform = "uniform";
constexpr std::string_view kImplied = "implied";

// The blank-separated fields of one line, up to a field that begins with
// '#' (the rest of the line is a comment).
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  split_tokens(line, &fields);
  for (std::size_t k = 0; k < fields.size(); k++)
    if (fields[k][0] == '#') {
      fields.resize(k);
      break;
    }
  return fields;
}

// `token` as a decimal number when all of it reads as one.
std::optional<double> number_of(std::string_view token) {
  std::string text(token);
  char *end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
  // Hexadecimal and the spelled-out infinities and NaNs are not frequencies.
  for (char c : text)
    if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') return std::nullopt;
  return value;
}

}  // namespace

BackgroundParse parse_background_text(std::string_view text) {
  BackgroundParse out;
  std::vector<BackgroundEntry> entries;
  int line_no = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    line_no++;
    std::vector<std::string_view> fields = fields_of(line);
    if (fields.empty()) continue;
    auto fail = [&](std::string what) {
      out.error = {line_no, std::move(what)};
      return out;
    };
    if (fields.size() != 2)
      return fail("expected a letter and its frequency, found " + std::to_string(fields.size()) +
                  " fields");
    std::optional<double> f = number_of(fields[1]);
    if (!f || !std::isfinite(*f))
      return fail("frequency of " + std::string(fields[0]) + " is not a finite number: " +
                  std::string(fields[1]));
    if (*f < 0)
      return fail("frequency of " + std::string(fields[0]) + " is negative: " +
                  std::string(fields[1]));
    for (const BackgroundEntry &e : entries)
      if (e.letter == fields[0]) return fail("second frequency for letter " + e.letter);
    if (static_cast<int>(entries.size()) == kMaxBackgroundLetters)
      return fail("more than " + std::to_string(kMaxBackgroundLetters) + " letters");
    entries.push_back({std::string(fields[0]), *f});
  }
  if (entries.empty()) {
    out.error = {0, "no \"letter frequency\" lines"};
    return out;
  }
  out.entries = std::move(entries);
  return out;
}

std::optional<Background> choose_background(const std::string &given, ReadText read,
                                            std::string *error) {
  Background b;
  b.name = given;
  if (same_ignoring_case(given, kUniform)) {
    b.kind = BackgroundKind::uniform;
    return b;
  }
  if (same_ignoring_case(given, kImplied)) {
    b.kind = BackgroundKind::implied;
    return b;
  }
  b.kind = BackgroundKind::table;
  std::string text;
  std::string source = given;
  const BuiltinText *builtin = find_builtin(kBuiltinBackgrounds, given);
  if (builtin != nullptr) {
    text = std::string(builtin->text);
    b.name = builtin->name;
    source = "background " + b.name;
  } else if (std::optional<std::string> read_text = read(given, error)) {
    text = std::move(*read_text);
  } else {
    *error = given + ": " + *error + " (not a file, nor uniform, implied or one of: " +
             builtin_background_names() + ")";
    return std::nullopt;
  }
  BackgroundParse parsed = parse_background_text(text);
  if (!parsed.entries) {
    *error = source + (parsed.error.line > 0 ? ":" + std::to_string(parsed.error.line) : "") +
             ": " + parsed.error.what;
    return std::nullopt;
  }
  b.entries = std::move(*parsed.entries);
  return b;
}

std::optional<std::vector<double>> table_frequencies(const std::vector<BackgroundEntry> &table,
                                                     const std::vector<std::string> &letters,
                                                     std::string *error) {
  std::vector<double> f;
  for (const std::string &letter : letters) {
    const BackgroundEntry *found = nullptr;
    for (const BackgroundEntry &e : table)
      if (e.letter == letter) found = &e;
    if (found == nullptr) {
      *error = "no frequency for letter " + letter;
      return std::nullopt;
    }
    f.push_back(found->frequency);
  }
  return f;
}

std::string builtin_background_names() {
  std::string names;
  for (const BuiltinText &t : kBuiltinBackgrounds)
    names += (names.empty() ? "" : ", ") + std::string(t.name);
  return names;
}

}  // namespace score_lambda_cli
