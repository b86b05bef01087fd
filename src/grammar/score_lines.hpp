// The score's lines: a CR LF, a lone CR and a lone LF each end one, wherever
// it stands (in a comment too). Lines are counted from 1; the first starts
// at the score's first byte, and each later one just after the break that
// ends the one before.
#ifndef SCORE2CS_SCORE_LINES_HPP
#define SCORE2CS_SCORE_LINES_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace score2cs {

// Follows a score's bytes, in runs of any size, and tells where each line
// after the first starts. A CR's line is told once the byte after it shows
// whether it is half of a CR LF, or at the end.
class line_splitter {
 public:
  // The next `count` bytes of the score: `started(offset)` for each line
  // that starts within them.
  template <class Started>
  void take(const unsigned char* bytes, std::size_t count, Started&& started) {
    const unsigned char* at = bytes;
    const unsigned char* const end = bytes + count;
    auto offset_of = [&](const unsigned char* byte) {
      return offset_ + static_cast<std::size_t>(byte - bytes);
    };
    if (at != end && after_cr_) {
      after_cr_ = false;
      if (*at == '\n') ++at;
      started(offset_of(at));
    }
    while (at != end) {
      // Eight bytes at a time while none of them can be a break: no byte
      // below 14 ('\r' is 13).
      while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        constexpr std::uint64_t ones = 0x0101010101010101u;
        if (((word - 14 * ones) & ~word & 0x80 * ones) != 0) break;
        at += 8;
      }
      if (at == end) break;
      const unsigned char byte = *at++;
      if (byte == '\n') {
        started(offset_of(at));
      } else if (byte == '\r') {
        if (at == end) {
          after_cr_ = true;
          break;
        }
        if (*at == '\n') ++at;
        started(offset_of(at));
      }
    }
    offset_ += count;
  }

  // At the score's end: a CR's line is told now.
  template <class Started>
  void finish(Started&& started) {
    if (after_cr_) started(offset_);
    after_cr_ = false;
  }

 private:
  std::size_t offset_ = 0;  // of the next byte taken
  bool after_cr_ = false;   // the last byte taken was a CR
};

// The line of `score` that holds its byte at `offset` (past the end: the
// line after the last break, or the last line), read from the score up to
// that byte.
inline std::size_t line_of(std::string_view score, std::size_t offset) {
  // Each line that starts at or before the byte; one may start just after it.
  std::size_t line = 1;
  auto started = [&line, offset](std::size_t start) { line += start <= offset; };
  line_splitter lines;
  const std::size_t taken = offset < score.size() ? offset + 1 : score.size();
  lines.take(reinterpret_cast<const unsigned char*>(score.data()), taken, started);
  if (taken == score.size()) lines.finish(started);
  return line;
}

// Finds the first line that holds `limit` bytes or more before its line
// break (a CR before a line feed counted as a byte of the line), as a
// terminal that keeps a line's first `limit` bytes may have cut it.
class long_line_finder {
 public:
  explicit long_line_finder(std::size_t limit) : limit_(limit) {}

  void take(const unsigned char* bytes, std::size_t count) {
    if (found_ != 0) return;
    lines_.take(bytes, count, [this](std::size_t start) { started(start); });
    size_ += count;
  }
  // The line found, once the score has ended; 0 when none is that long.
  std::size_t line() {
    lines_.finish([this](std::size_t start) { started(start); });
    if (found_ == 0 && size_ - start_ >= limit_) found_ = line_;
    return found_;
  }

 private:
  void started(std::size_t start) {
    if (found_ == 0 && start - start_ - 1 >= limit_) found_ = line_;
    ++line_;
    start_ = start;
  }

  std::size_t limit_;
  line_splitter lines_;
  std::size_t line_ = 1;   // the line that starts at start_
  std::size_t start_ = 0;  // where it starts
  std::size_t size_ = 0;   // the bytes taken
  std::size_t found_ = 0;
};

}  // namespace score2cs

#endif
