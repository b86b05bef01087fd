#include "comment_removal.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace score2cs {

namespace {

// The first block from `first` up to `last` that starts a line of text: the
// byte before it a line feed, its own first byte no line break. Where the
// removal is in text there, or in the breaks after a comment (which this
// block's first byte ends), it goes on from that block as from a score's
// start. `last` if none does.
std::size_t line_start_block(const unsigned char* bytes, std::size_t first, std::size_t last) {
  for (std::size_t block = first; block < last; ++block) {
    const unsigned char* const at = bytes + 64 * block;
    if (at[-1] == '\n' && at[0] != '\n' && at[0] != '\r') return block;
  }
  return last;
}

}  // namespace

comment_remover::comment_remover()
    : kernel_(comment_removal_of(best_text_kernel().name)),
      steps_(comment_removal_steps_of(best_text_kernel().name)) {}

void comment_remover::share_with(side_work* side, std::size_t largest_block) {
  side_ = side;
  // The second half is at most three fifths of a block, the bytes held
  // back from the last one included.
  second_kept_.resize((largest_block + headroom) / 64 * 3 / 5 + 1);
}

void comment_remover::walk_second_half(void* remover) {
  auto& self = *static_cast<comment_remover*>(remover);
  self.second_state_ = comment_removal_state();
  self.steps_.masks(self.second_state_, self.second_half_, self.second_blocks_,
                    self.second_kept_.data());
}

std::size_t comment_remover::removed_blocks(unsigned char* bytes, std::size_t blocks) {
  if (side_ == nullptr || 64 * blocks < shared_from) return kernel_(state_, bytes, blocks);
  // The split is sought from two fifths of the block on, up to an eighth
  // from its end (a score's lines are far shorter): this thread moves the
  // second half's kept bytes too, and the halves then take about as long.
  const std::size_t last = blocks - blocks / 8;
  const std::size_t split = line_start_block(bytes, blocks * 2 / 5, last);
  if (split == last) return kernel_(state_, bytes, blocks);
  second_half_ = bytes + 64 * split;
  second_blocks_ = blocks - split;
  if (second_kept_.size() < second_blocks_) second_kept_.resize(second_blocks_);
  side_->start(walk_second_half, this);
  // The first half's stores end before the split, where the side reads.
  std::size_t count = kernel_(state_, bytes, split);
  side_->finish();
  unsigned char* const second = bytes + 64 * split;
  if (state_.taken_ahead == 0 && (state_.where == comment_removal_state::place::text ||
                                  state_.where == comment_removal_state::place::breaks_after)) {
    count += steps_.compress(bytes + count, second, second_blocks_, second_kept_.data());
    state_ = second_state_;
  } else {
    const std::size_t rest = kernel_(state_, second, second_blocks_);
    std::memmove(bytes + count, second, rest);
    count += rest;
  }
  return count;
}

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
  count = removed_blocks(begin, blocks);
  removed_ += 64 * blocks - count;
  return begin;
}

namespace {

std::string remove_comments_by(comment_remover& remover, std::string_view score, std::size_t block,
                               std::size_t passing_after) {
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

}  // namespace

std::string remove_comments(std::string_view score, std::size_t block,
                            comment_removal_kernel kernel, std::size_t passing_after) {
  comment_remover remover(kernel);
  return remove_comments_by(remover, score, block, passing_after);
}

std::string remove_comments(std::string_view score, std::size_t block,
                            comment_removal_kernel kernel, comment_removal_steps steps,
                            side_work& side) {
  comment_remover remover(kernel, steps);
  remover.share_with(&side, block);
  return remove_comments_by(remover, score, block, std::string_view::npos);
}

}  // namespace score2cs
