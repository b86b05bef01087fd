// The scalar kernel, one byte at a time: the reference that defines what
// every kernel does, and the one that runs where no vector kernel does.
#include "text_kernel_parts.hpp"
#include "text_kernels.hpp"

namespace score2cs {

const unsigned char* convert_text_scalar(const unsigned char* in, const unsigned char* end,
                                         const unsigned char* limit, char*& out,
                                         text_state& state) {
  return skipping_comments(convert_bytes, in, end, limit, out, state);
}

}  // namespace score2cs

namespace score2cs {

std::size_t remove_comments_scalar(comment_removal_state& state, unsigned char* bytes,
                                   std::size_t count, bool ends) {
  using place = comment_removal_state::place;
  place where = state.where;
  std::size_t kept = 0;
  std::size_t at = state.taken_ahead;
  // The byte after the one at `at`: the follower read past the bytes, or
  // none (a zero, which opens and closes nothing) where the score ends.
  auto follower = [&](std::size_t after) -> unsigned char {
    return after + 1 < count ? bytes[after + 1] : ends ? 0 : bytes[count];
  };
  for (; at < count; ++at) {
    const unsigned char byte = bytes[at];
    switch (where) {
      case place::breaks_after:
        if (byte == '\n' || byte == '\r') break;
        where = place::text;
        [[fallthrough]];
      case place::text: {
        // A slash followed by a slash or an asterisk opens a comment, which
        // takes both.
        const unsigned char next = byte == '/' ? follower(at) : 0;
        if (next == '/' || next == '*') {
          where = next == '/' ? place::line_comment : place::block_comment;
          ++at;
        } else {
          bytes[kept++] = byte;
        }
        break;
      }
      case place::line_comment:
        if (byte == '\n') where = place::breaks_after;
        break;
      case place::block_comment:
        if (byte == '*' && follower(at) == '/') {
          where = place::breaks_after;
          ++at;
        }
        break;
    }
  }
  // Past the bytes by one where the last comment took the follower.
  state.where = where;
  state.taken_ahead = static_cast<unsigned char>(at > count && !ends ? at - count : 0);
  return kept;
}

}  // namespace score2cs
