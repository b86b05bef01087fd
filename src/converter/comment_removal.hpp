// A score's comments removed ahead of its conversion, block by block: for a
// conversion that skips comments silently, the bytes that stay convert to
// exactly the text that the whole score does, with fewer bytes to convert.
#ifndef SCORE2CS_COMMENT_REMOVAL_HPP
#define SCORE2CS_COMMENT_REMOVAL_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "side_work.hpp"
#include "text_kernels.hpp"

namespace score2cs {

// Removes every comment of a score and the run of line breaks right after
// each, given the score's bytes a block at a time, in order; a comment may
// open in one block and end in a later one.
class comment_remover {
 public:
  // Bytes before each block that remove() may write in.
  static constexpr std::size_t headroom = kernel_block;

  // With the removal of the kernel that conversions use, or with `kernel`
  // and its steps apart.
  comment_remover();
  explicit comment_remover(comment_removal_kernel kernel, comment_removal_steps steps = {})
      : kernel_(kernel), steps_(steps) {}

  // From the next block on, a block of `shared_from` bytes or more is split
  // in two at a line's start a little before its middle, and `side` walks
  // the second half from a score's start while this thread removes the
  // first. Where the first ends in text (or the breaks after a comment),
  // the guess was right and the second half's kept bytes follow; else it is
  // walked again here from where the first left off. The room that blocks
  // of up to `largest_block` bytes need is made here, on the calling thread.
  void share_with(side_work* side, std::size_t largest_block);
  static constexpr std::size_t shared_from = std::size_t{64} << 10;

  // Removes them from the next `count` bytes of the score, at `bytes`, in
  // place; `count` 0 says that the score has ended. Returns where the bytes
  // that stay start, at most `headroom` before `bytes`, and sets `count` to
  // how many they are. The last few bytes of a block, whose followers the
  // next one holds, are held back and put in front of the next block's, or
  // handed out at the end.
  unsigned char* remove(unsigned char* bytes, std::size_t& count);

  // The bytes removed so far.
  std::size_t removed() const { return removed_; }
  // Leaves the rest of the score as it is from the next block on where it
  // is in text there (else from the first after it that is), the bytes
  // held back included: for a converter that skips comments itself, a score
  // whose comments are removed up to a byte of text converts as the whole.
  void pass_the_rest() { passing_ = true; }

 private:
  // The blocks of 64 at `bytes`, removed here or in halves with the side.
  std::size_t removed_blocks(unsigned char* bytes, std::size_t blocks);
  // The side's piece: the second half's masks.
  static void walk_second_half(void* remover);

  comment_removal_kernel kernel_;
  comment_removal_steps steps_;
  side_work* side_ = nullptr;
  const unsigned char* second_half_ = nullptr;
  std::size_t second_blocks_ = 0;
  comment_removal_state second_state_;
  std::vector<std::uint64_t> second_kept_;
  comment_removal_state state_;
  std::size_t removed_ = 0;
  bool passing_ = false;  // asked to pass the rest
  bool passed_ = false;   // passing it
  unsigned char held_[headroom];
  std::size_t held_count_ = 0;
};

// The bytes of `score` that stay, handed to the remover `block` bytes at a
// time, 1 or more, asking it to pass the rest once it has been handed
// `passing_after` bytes (for tests).
std::string remove_comments(std::string_view score, std::size_t block,
                            comment_removal_kernel kernel,
                            std::size_t passing_after = std::string_view::npos);
// The same with `side` sharing each block with `kernel` on its `steps`.
std::string remove_comments(std::string_view score, std::size_t block,
                            comment_removal_kernel kernel, comment_removal_steps steps,
                            side_work& side);

}  // namespace score2cs

#endif
