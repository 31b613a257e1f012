// The C entries of the readers: the parsers of readers/ behind the sized
// result structures, whose arrays the library allocates and releases.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "readers/background_text.hpp"
#include "readers/bounded_file.hpp"
#include "readers/matrix_text.hpp"
#include "readers/named_backgrounds.hpp"
#include "score_lambda/score_lambda.h"

namespace {

// These entries turn matrix or background text, from memory, a file or a built-in name, into C
// structures the caller owns. Each reading entry checks the structure's size, clears it, obtains
// the text and hands it to parse_matrix or parse_background, which run the C++ parser and copy its
// vectors into malloc'ed arrays. Failures end in read_failure, and std::bad_alloc from the parsers
// becomes a status. The caller gives the arrays back through the matching free entry, and a
// background that was read can then be fitted to an alphabet.
template <std::size_t N>
void set_message(char (&message)[N], const std::string &text) {
  // The "%s" keeps a percent sign in the text from being taken as a format, and a text of N bytes
  // or more is cut.
  std::snprintf(message, N, "%s", text.c_str());
}

// A null-terminated copy of each of `labels`, in a malloc'ed array; null
// when an allocation fails (nothing kept then).
char **copy_labels(const std::vector<std::string> &labels) {
  // The extra slot stays null and ends the array. It also makes the request nonzero for an empty
  // list, so a null return means only that memory ran out.
  char **out = static_cast<char **>(std::calloc(labels.size() + 1, sizeof(char *)));
  if (out == nullptr) return nullptr;
  for (std::size_t k = 0; k < labels.size(); k++) {
    out[k] = static_cast<char *>(std::malloc(labels[k].size() + 1));
    if (out[k] == nullptr) {
      // Only the k labels before this one were allocated.
      for (std::size_t j = 0; j < k; j++) std::free(out[j]);
      std::free(out);
      return nullptr;
    }
    std::memcpy(out[k], labels[k].c_str(), labels[k].size() + 1);
  }
  return out;
}

// The count must be that of the labels copied: the loop goes by `n` and does not look for the
// closing null.
void free_labels(char **labels, int n) {
  if (labels == nullptr) return;
  for (int k = 0; k < n; k++) std::free(labels[k]);
  std::free(labels);
}

double *copy_values(const std::vector<double> &values) {
  // malloc(0) may return null, so an empty vector still asks for one double, and null is left to
  // mean failure.
  double *out = static_cast<double *>(std::malloc((values.empty() ? 1 : values.size()) * sizeof(double)));
  if (out != nullptr && !values.empty()) std::memcpy(out, values.data(), values.size() * sizeof(double));
  return out;
}

// Empties every field of *m but `size`, without releasing anything.
void clear(score_lambda_matrix *m) {
  // The size belongs to the caller and is put back after the init call, so later size checks see
  // the same value.
  const std::size_t size = m->size;
  score_lambda_matrix_init(m);
  m->size = size;
}

void clear(score_lambda_background *b) {
  const std::size_t size = b->size;
  score_lambda_background_init(b);
  b->size = size;
}

// Sets `status` and `failure` into *out (a score_lambda_matrix or
// score_lambda_background) and returns `status`.
template <class Result>
score_lambda_read_status read_failure(Result *out, score_lambda_read_status status,
                                      const readers::ReadFailure &failure) {
  out->status = status;
  // Line and field are 0 when the failure has no place in the text, as when memory runs out.
  out->line = failure.line;
  out->field = failure.field;
  set_message(out->message, failure.what);
  return status;
}

score_lambda_read_status parse_matrix(std::string_view text, score_lambda_matrix *out) {
  readers::MatrixText m;
  readers::ReadFailure failure;
  try {
    if (!readers::parse_matrix_text(text, &m, &failure))
      return read_failure(out, SCORE_LAMBDA_READ_BAD_TEXT, failure);
  } catch (const std::bad_alloc &) {
    return read_failure(out, SCORE_LAMBDA_READ_NO_MEMORY, {0, 0, "out of memory"});
  }
  // Set before the copies because score_lambda_matrix_free counts the letters by it if a later
  // copy fails.
  out->n = m.n;
  out->scores = copy_values(m.scores);
  bool ok = out->scores != nullptr;
  // A matrix without letters is no failure: `letters` just stays null.
  if (ok && !m.letters.empty()) ok = (out->letters = copy_labels(m.letters)) != nullptr;
  if (ok && !m.left_out.empty()) {
    ok = (out->left_out_letters = copy_labels(m.left_out)) != nullptr;
    // The count is raised only once the array exists, so the cleanup below never walks a null
    // array by a nonzero count.
    out->n_left_out = ok ? static_cast<int>(m.left_out.size()) : 0;
  }
  if (!ok) {
    // Freeing comes first because it clears the whole structure, and would wipe the status and
    // message that read_failure writes.
    score_lambda_matrix_free(out);
    return read_failure(out, SCORE_LAMBDA_READ_NO_MEMORY, {0, 0, "out of memory"});
  }
  // Success can carry a message too, naming the letters left out; the limit passed leaves one byte
  // for the terminating null.
  if (!m.left_out.empty())
    set_message(out->message, readers::left_out_sentence(m.left_out, sizeof out->message - 1));
  out->status = SCORE_LAMBDA_READ_OK;
  return out->status;
}

score_lambda_read_status parse_background(std::string_view text, score_lambda_background *out) {
  readers::BackgroundTable table;
  readers::ReadFailure failure;
  try {
    if (!readers::parse_background_text(text, &table, &failure))
      return read_failure(out, SCORE_LAMBDA_READ_BAD_TEXT, failure);
  } catch (const std::bad_alloc &) {
    return read_failure(out, SCORE_LAMBDA_READ_NO_MEMORY, {0, 0, "out of memory"});
  }
  out->kind = SCORE_LAMBDA_BACKGROUND_TABLE;
  out->letters = copy_labels(table.letters);
  out->frequencies = copy_values(table.frequencies);
  // Both copies are attempted before this check, so either one may be the null one; free and
  // free_labels accept null.
  if (out->letters == nullptr || out->frequencies == nullptr) {
    // out->n is still 0 here, so the count comes from the table; score_lambda_background_free
    // would release the array but none of its labels.
    free_labels(out->letters, static_cast<int>(table.letters.size()));
    std::free(out->frequencies);
    out->letters = nullptr;
    out->frequencies = nullptr;
    return read_failure(out, SCORE_LAMBDA_READ_NO_MEMORY, {0, 0, "out of memory"});
  }
  out->n = static_cast<int>(table.letters.size());
  out->status = SCORE_LAMBDA_READ_OK;
  return out->status;
}

}  // namespace

extern "C" {

score_lambda_read_status score_lambda_parse_matrix(const char *text, size_t length,
                                                   score_lambda_matrix *out) {
  // The caller must have set `size` beforehand. When it is too small nothing is written, not even
  // the status, so only the return value tells.
  if (out == nullptr || out->size < sizeof *out) return SCORE_LAMBDA_READ_BAD_ARGUMENT;
  // Clearing releases nothing: a structure that still holds arrays from an earlier read must go
  // through score_lambda_matrix_free first, or they leak.
  clear(out);
  if (text == nullptr && length > 0)
    return read_failure(out, SCORE_LAMBDA_READ_BAD_ARGUMENT, {0, 0, "the text is null"});
  // A null text of length 0 passes the check above and is parsed as an empty text.
  return parse_matrix(std::string_view(text == nullptr ? "" : text, length), out);
}

score_lambda_read_status score_lambda_read_matrix_file(const char *path, score_lambda_matrix *out) {
  if (out == nullptr || out->size < sizeof *out) return SCORE_LAMBDA_READ_BAD_ARGUMENT;
  clear(out);
  if (path == nullptr)
    return read_failure(out, SCORE_LAMBDA_READ_BAD_ARGUMENT, {0, 0, "the path is null"});
  std::string text, what;
  int error_number = 0;
  try {
    if (!readers::read_bounded_file(path, &text, &error_number, &what)) {
      out->error_number = error_number;
      // An error number of 0 means no system error was reported, and only then does the message
      // add that this is not a score matrix.
      return read_failure(out, SCORE_LAMBDA_READ_CANNOT_READ,
                            {0, 0, error_number == 0 ? what + "; not a score matrix" : what});
    }
  } catch (const std::bad_alloc &) {
    return read_failure(out, SCORE_LAMBDA_READ_NO_MEMORY, {0, 0, "out of memory"});
  }
  return parse_matrix(text, out);
}

void score_lambda_matrix_free(score_lambda_matrix *m) {
  if (m == nullptr || m->size < sizeof *m) return;
  free_labels(m->letters, m->n);
  free_labels(m->left_out_letters, m->n_left_out);
  std::free(m->scores);
  // With the pointers emptied, a second call finds nothing to release, and the structure can be
  // read into again.
  clear(m);
}

score_lambda_read_status score_lambda_parse_background(const char *text, size_t length,
                                                       score_lambda_background *out) {
  if (out == nullptr || out->size < sizeof *out) return SCORE_LAMBDA_READ_BAD_ARGUMENT;
  clear(out);
  if (text == nullptr && length > 0)
    return read_failure(out, SCORE_LAMBDA_READ_BAD_ARGUMENT, {0, 0, "the text is null"});
  return parse_background(std::string_view(text == nullptr ? "" : text, length), out);
}

score_lambda_read_status score_lambda_read_background(const char *given,
                                                      score_lambda_background *out) {
  if (out == nullptr || out->size < sizeof *out) return SCORE_LAMBDA_READ_BAD_ARGUMENT;
  clear(out);
  if (given == nullptr)
    return read_failure(out, SCORE_LAMBDA_READ_BAD_ARGUMENT, {0, 0, "the name is null"});
  // Known names are tried before the file system, so a file whose name matches one of them is not
  // opened.
  if (const readers::NamedBackground *named = readers::find_named_background(given)) {
    if (named->kind == SCORE_LAMBDA_BACKGROUND_TABLE && parse_background(named->text, out) != SCORE_LAMBDA_READ_OK)
      return out->status;
    // Kinds other than a table skip the parser and leave `letters` and `frequencies` null and `n`
    // 0. The name and alphabet point into the named entry, and score_lambda_background_free does
    // not release them.
    out->kind = named->kind;
    out->name = named->name;
    out->alphabet = named->alphabet;
    out->status = SCORE_LAMBDA_READ_OK;
    return out->status;
  }
  std::string text, what;
  int error_number = 0;
  try {
    if (!readers::read_bounded_file(given, &text, &error_number, &what)) {
      out->error_number = error_number;
      if (error_number == 0) what += "; not a background table";
      // A missing file may well be a mistyped name, so the message lists the names that exist.
      if (error_number == ENOENT)
        what += std::string(" (not a file, nor one of the named backgrounds: ") +
                readers::named_background_list() + ")";
      return read_failure(out, SCORE_LAMBDA_READ_CANNOT_READ, {0, 0, what});
    }
  } catch (const std::bad_alloc &) {
    return read_failure(out, SCORE_LAMBDA_READ_NO_MEMORY, {0, 0, "out of memory"});
  }
  return parse_background(text, out);
}

void score_lambda_background_free(score_lambda_background *b) {
  if (b == nullptr || b->size < sizeof *b) return;
  // The labels go first, while `n` still holds their count; clear resets it.
  free_labels(b->letters, b->n);
  std::free(b->frequencies);
  clear(b);
}

const char *score_lambda_background_names(void) { return readers::named_background_list(); }

score_lambda_read_status score_lambda_background_fit(const score_lambda_background *b,
                                                     const char *const *letters, int n,
                                                     score_lambda_frequencies *out) {
  if (out == nullptr || out->size < sizeof *out) return SCORE_LAMBDA_READ_BAD_ARGUMENT;
  const std::size_t size = out->size;
  // `out` is reset before `b` is checked, so a refusal leaves no values from an earlier fit.
  score_lambda_frequencies_init(out);
  out->size = size;
  if (b == nullptr || b->size < sizeof *b || b->status != SCORE_LAMBDA_READ_OK) {
    out->status = SCORE_LAMBDA_READ_BAD_ARGUMENT;
    set_message(out->message, "no background read");
    return out->status;
  }
  // The view borrows the arrays of `b`, which must stay unreleased during the call.
  readers::BackgroundView view;
  view.kind = b->kind;
  view.name = b->name;
  view.alphabet = b->alphabet;
  // The alphabet's name is looked up again from the background's name; a table read from a file or
  // from memory has no name and skips this.
  if (b->name != nullptr)
    if (const readers::NamedBackground *named = readers::find_named_background(b->name))
      view.alphabet_name = named->alphabet_name;
  view.n = b->n;
  view.letters = b->letters;
  view.frequencies = b->frequencies;
  // An exception must not cross into a C caller, so running out of memory becomes a status here;
  // otherwise fit_background's own status is returned.
  try {
    return readers::fit_background(view, letters, n, out);
  } catch (const std::bad_alloc &) {
    out->status = SCORE_LAMBDA_READ_NO_MEMORY;
    set_message(out->message, "out of memory");
    return out->status;
  }
}

}  // extern "C"
