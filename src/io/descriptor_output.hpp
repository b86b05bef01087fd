// Output to a descriptor on POSIX systems (standard output): write(2) with
// small pieces buffered, and no stdio.
#ifndef SCORE2CS_DESCRIPTOR_OUTPUT_HPP
#define SCORE2CS_DESCRIPTOR_OUTPUT_HPP

#include <unistd.h>

#include <cstddef>
#include <memory>

#include "standard_streams.hpp"

namespace score2cs {

// Small pieces are buffered, and a chunk of text goes out as it is, after
// what is buffered, so that the text is not copied once more. The buffer is
// made by the first small piece, a page (a prompt, a short declaration, the
// help), and grows to 64 KiB only when the pieces outgrow that page: a file's
// streamed text never makes it, and most runs never make the 64 KiB one,
// whose malloc moves the heap's top and takes fresh pages. A descriptor that
// another process made non-blocking (a parent that shares the pipe, as
// Node.js does) answers EAGAIN when the pipe is full: then it waits until the
// descriptor takes more (wait_if_would_block), and goes on, rather than
// losing the run.
class descriptor_output final : public standard_output {
 public:
  explicit descriptor_output(int descriptor = STDOUT_FILENO) : descriptor_(descriptor) {}
  bool write(const char* bytes, std::size_t count) override;
  bool flush() override;
  // Flushes and closes the descriptor.
  bool close() override;

  // A page: less than that is worth a copy to save a call.
  static constexpr std::size_t written_as_it_is = 4096;
  static constexpr std::size_t buffer_size = 1 << 16;

 private:
  bool write_all(const char* bytes, std::size_t count) const;

  int descriptor_;
  std::size_t size_ = 0;      // bytes held
  std::size_t capacity_ = 0;  // of buffer_
  std::unique_ptr<char[]> buffer_;
};

}  // namespace score2cs

#endif
