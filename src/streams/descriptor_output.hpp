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
// what is buffered, so that the text is not copied once more. The first
// small pieces (a prompt, a short declaration, the help) go in a room of the
// object's own, a page; the 64 KiB buffer is made only when they outgrow it,
// so that most runs never make it, nor the heap fresh pages for it. A
// descriptor that another process made non-blocking (a parent that shares
// the pipe, as Node.js does) answers EAGAIN when the pipe is full: then it
// waits until the descriptor takes more (wait_if_would_block), and goes on,
// rather than losing the run. Made with new, not make_unique, which would
// zero the room.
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
  char* held() { return buffer_ != nullptr ? buffer_.get() : first_; }

  int descriptor_;
  std::size_t size_ = 0;  // bytes held, in buffer_ once it is made
  std::unique_ptr<char[]> buffer_;
  char first_[written_as_it_is];  // left uninitialised, as the buffer is
};

}  // namespace score2cs

#endif
