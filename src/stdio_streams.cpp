/*
 * Moves bytes through C stdio, clearing errno before block reads, writes, flushes and closes so
 * that an older error is not taken for theirs.
 */
#include "stdio_streams.hpp"

#include <cerrno>

namespace score2cs {

std::size_t stdio_input::read(unsigned char* buffer, std::size_t capacity) {
  if (ended_) return 0;
  errno = 0;
  std::size_t count = std::fread(buffer, 1, capacity, stdin);
  // fread comes back short only at end of file or on an error.
  if (count < capacity) {
    // Set on an error too: later calls then return 0 without touching stdin, while this call still
    // hands over its partial bytes.
    ended_ = true;
    if (std::ferror(stdin)) {
      failed_ = true;
      errno_value_ = errno;
    }
  }
  return count;
}

void stdio_input::read_final_line() {
  std::clearerr(stdin);
  (void)std::getc(stdin);
}

bool stdio_output::write(const char* bytes, std::size_t count) {
  errno = 0;
  return std::fwrite(bytes, 1, count, stdout) == count;
}

bool stdio_output::flush() {
  errno = 0;
  return std::fflush(stdout) == 0;
}

bool stdio_output::close() {
  errno = 0;
  return std::fclose(stdout) == 0;
}

}  // namespace score2cs
