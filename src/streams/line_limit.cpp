#include "line_limit.hpp"

#include <cstring>

namespace score2cs {

void line_limit_watch::take(const unsigned char* bytes, std::size_t count) {
  const unsigned char* const end = bytes + count;
  while (first_full_line_ == 0 && bytes != end) {
    const void* found = std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes));
    const unsigned char* line_end = found ? static_cast<const unsigned char*>(found) : end;
    length_ += static_cast<std::size_t>(line_end - bytes);
    if (length_ >= limit_) {
      first_full_line_ = line_;
    } else if (line_end != end) {
      ++line_;
      length_ = 0;
      ++line_end;
    }
    bytes = line_end;
  }
}

}  // namespace score2cs
