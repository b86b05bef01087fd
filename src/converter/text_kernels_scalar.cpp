// The scalar kernel, one byte at a time: the reference that defines what
// every kernel does, and the one that runs where no vector kernel does; and
// its comment removal, on the comment stripping that the others share.
#include <cstdint>
#include <cstring>

#include "comment_removal_blocks.hpp"
#include "comment_strip.hpp"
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
                                   std::size_t blocks) {
  return remove_comment_blocks<scalar_strip, false>(state, bytes, blocks);
}

comment_removal_steps removal_steps_scalar() {
  return removal_steps_on<scalar_strip, false>();
}

std::size_t remove_last_comments(comment_removal_state& state, unsigned char* bytes,
                                 std::size_t count) {
  // Padded to a block and its follower with zeros, which open and close
  // nothing, as nothing after the score's end does; only the real bytes'
  // bits are kept.
  unsigned char block[64 + 1] = {};
  std::memcpy(block, bytes, count);
  comment_stripper comments(static_cast<comment_stripper::place>(state.where), state.taken_ahead);
  std::uint64_t kept = comments.kept<false>(scalar_strip::scan(block), block);
  if (count < 64) kept &= (std::uint64_t{1} << count) - 1;
  state.where = static_cast<comment_removal_state::place>(comments.where());
  state.taken_ahead = 0;
  return scalar_strip::compress(bytes, block, kept);
}

}  // namespace score2cs
