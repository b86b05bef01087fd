// Standard input and output through stdio, for files and pipes on every
// platform (in text mode on Windows, as the C runtime sets them up).
#ifndef SCORE2CS_STDIO_STREAMS_HPP
#define SCORE2CS_STDIO_STREAMS_HPP

#include <cstdio>

#include "standard_streams.hpp"

namespace score2cs {

// stdin read to its end. After the end it reads nothing more, so a terminal
// is not asked twice for the end of the score.
class stdio_input : public standard_input {
 public:
  std::size_t read(unsigned char* buffer, std::size_t capacity) override;
  bool failed() const override { return failed_; }
  int errno_value() const override { return errno_value_; }
  // One more character; the end of file seen before must not answer for it.
  void read_final_line() override;

 private:
  bool ended_ = false;
  bool failed_ = false;
  int errno_value_ = 0;
};

class stdio_output final : public standard_output {
 public:
  bool write(const char* bytes, std::size_t count) override;
  bool flush() override;
  bool close() override;
};

}  // namespace score2cs

#endif
