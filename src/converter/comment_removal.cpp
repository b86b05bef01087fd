#include "comment_removal.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace score2cs {

comment_remover::comment_remover() : kernel_(comment_removal_of(best_text_kernel().name)) {}

unsigned char* comment_remover::remove(unsigned char* bytes, std::size_t& count) {
  if (passed_) return bytes;
  // The bytes held back go first.
  unsigned char* const begin = bytes - held_count_;
  if (held_count_ != 0) std::memcpy(begin, held_, held_count_);
  const std::size_t all = held_count_ + count;
  held_count_ = 0;
  if (passing_ && state_.where == comment_removal_state::place::text && state_.taken_ahead == 0) {
    passed_ = true;
    count = all;
    return begin;
  }
  if (count == 0) {
    // The score ends with the bytes held back, a block at most.
    count = remove_last_comments(state_, begin, all);
    removed_ += all - count;
    return begin;
  }
  // The whole blocks of 64 whose last byte's follower is here; the rest
  // waits for the next bytes.
  const std::size_t blocks = (all - 1) / 64;
  held_count_ = all - 64 * blocks;
  std::memcpy(held_, begin + 64 * blocks, held_count_);
  count = kernel_(state_, begin, blocks);
  removed_ += 64 * blocks - count;
  return begin;
}

std::string remove_comments(std::string_view score, std::size_t block,
                            comment_removal_kernel kernel, std::size_t passing_after) {
  comment_remover remover(kernel);
  std::vector<unsigned char> buffer(comment_remover::headroom + block);
  unsigned char* const bytes = buffer.data() + comment_remover::headroom;
  std::string kept;
  std::size_t at = 0;
  for (;;) {
    std::size_t count = std::min(block, score.size() - at);
    if (count != 0) std::memcpy(bytes, score.data() + at, count);
    at += count;
    if (at >= passing_after) remover.pass_the_rest();
    const bool last = count == 0;
    const unsigned char* const from = remover.remove(bytes, count);
    kept.append(reinterpret_cast<const char*>(from), count);
    if (last) return kept;
  }
}

}  // namespace score2cs
