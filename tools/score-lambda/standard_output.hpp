// Standard output for the tool's results: a buffer over file descriptor 1
// that remembers why the first write that failed did (a full disk, a
// closed descriptor), so the tool can say so at the end however much it
// wrote after.
#pragma once

#include <streambuf>
#include <vector>

namespace score_lambda_cli {

class StandardOutput : public std::streambuf {
 public:
  StandardOutput();

  // Writes out what is buffered. The errno of the first write that failed,
  // or 0 when every write so far succeeded.
  int finish();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char *data, std::streamsize size) override;

 private:
  // Writes `size` bytes to the descriptor; false (and failure_ set the
  // first time) when that fails.
  bool write_all(const char *data, std::size_t size);
  bool drain();

  std::vector<char> buffer_;
  int failure_ = 0;
};

}  // namespace score_lambda_cli
