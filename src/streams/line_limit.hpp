// Watches the lines of a terminal's input for one that reached the
// terminal's line limit: the terminal keeps that many bytes of a line and
// drops the rest, so such a line may have been cut.
#ifndef SCORE2CS_LINE_LIMIT_HPP
#define SCORE2CS_LINE_LIMIT_HPP

#include <cstddef>

namespace score2cs {

class line_limit_watch {
 public:
  // `limit`: the most bytes a line can hold, its line feed not counted.
  explicit line_limit_watch(std::size_t limit) : limit_(limit) {}

  // Takes the next bytes of the input.
  void take(const unsigned char* bytes, std::size_t count);

  std::size_t limit() const { return limit_; }
  // The first line, counted from 1, that reached the limit; 0 while none has.
  std::size_t first_full_line() const { return first_full_line_; }

 private:
  std::size_t limit_;
  std::size_t line_ = 1;
  std::size_t length_ = 0;  // bytes of the current line so far
  std::size_t first_full_line_ = 0;
};

}  // namespace score2cs

#endif
