/*
 * Reads a background through the library into a shared handle whose deleter frees the library's
 * storage first and then the struct.
 */
#include "background.hpp"

namespace score_lambda_cli {

std::optional<Background> Background::read(const std::string &given, std::string *error) {
  auto b = std::shared_ptr<score_lambda_background>(new score_lambda_background,
                                                    [](score_lambda_background *p) {
                                                      score_lambda_background_free(p);
                                                      delete p;
                                                    });
  score_lambda_background_init(b.get());
  // The message is copied into *error while b still owns the struct; a line number of 0 is left
  // out.
  if (score_lambda_read_background(given.c_str(), b.get()) != SCORE_LAMBDA_READ_OK) {
    *error = given + (b->line > 0 ? ":" + std::to_string(b->line) : "") + ": " + b->message;
    return std::nullopt;
  }
  Background out;
  // The name is taken before the move below, which leaves b null.
  out.name_ = b->name != nullptr ? b->name : given;
  out.b_ = std::move(b);
  return out;
}

std::string background_names() { return score_lambda_background_names(); }

}  // namespace score_lambda_cli
