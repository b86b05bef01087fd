// Standard streams on POSIX systems: stdio, and for a terminal in canonical
// mode a watch on its line limit.
#include <limits.h>
#include <termios.h>
#include <unistd.h>

#include "line_limit.hpp"
#include "stdio_streams.hpp"

namespace score2cs {
namespace {

// The most bytes of one line that a terminal in canonical mode keeps on
// standard input; 0 where there is no such terminal, or its limit is unknown.
std::size_t terminal_line_limit() {
  termios attributes;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &attributes) != 0) return 0;
  if ((attributes.c_lflag & ICANON) == 0) return 0;  // no line editing, no limit
#if defined(__linux__)
  return 4095;  // the line discipline's 4096-byte buffer, less the line feed
#elif defined(MAX_CANON)
  return MAX_CANON - 1;
#else
  return 0;
#endif
}

// A terminal's input: stdio, with every byte's line measured on the way.
class terminal_input final : public stdio_input {
 public:
  explicit terminal_input(std::size_t limit) : watch_(limit) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    std::size_t count = stdio_input::read(buffer, capacity);
    watch_.take(buffer, count);
    return count;
  }
  std::size_t first_full_line() const override { return watch_.first_full_line(); }
  std::size_t line_limit() const override { return watch_.limit(); }

 private:
  line_limit_watch watch_;
};

}  // namespace

std::unique_ptr<standard_input> open_standard_input() {
  std::size_t limit = terminal_line_limit();
  if (limit != 0) return std::make_unique<terminal_input>(limit);
  return std::make_unique<stdio_input>();
}

std::unique_ptr<standard_output> open_standard_output() {
  return std::make_unique<stdio_output>();
}

}  // namespace score2cs
