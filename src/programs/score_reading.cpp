#include "score_reading.hpp"

#include <algorithm>
#include <cstdint>

#include "comment_removal.hpp"

namespace score2cs {
namespace {

constexpr std::size_t page_size = 4096;
// A block of input, and the chunk of a streamed text, where the size is not
// known, and the most either ever is. Twice what cat reads a file with: on
// the build machine, where each call costs much, 256 KiB took a twentieth
// less time than 128 KiB for 64 MiB, and no more for 1 MiB; 512 KiB and
// more cost more in fresh pages than they save in calls.
constexpr std::size_t largest_buffer = std::size_t{1} << 18;
// Input from this size on is read ahead by a thread; below it, a thread
// costs as much to start and to hand blocks to as it saves (in paired runs,
// no gain at 1 and 2 MiB; at 4 MiB, 5 to 10% less time).
constexpr std::uint64_t read_ahead_from = std::uint64_t{4} << 20;
// Blocks that the thread and the converter share: with 256 KiB blocks, a
// ring of 2 MiB, which comes in one huge page; and the thread, which reads
// faster than the converter converts, is woken once every four blocks. Eight
// took a fifth less time than three for 64 MiB.
constexpr std::size_t read_ahead_blocks = 8;
// From how many processors the comments of what is read ahead are removed on
// a thread of their own: three threads then run at once, each on its own.
constexpr unsigned removal_from = 3;
// And from how many, and which size, the removal shares each block with a
// thread more: it is the slowest of the stages where comments are many.
// Below that size, the thread's start and hand-overs cost about what it
// saves (in paired runs, 1.04 to 1.1 times the time at 4 MiB, level at 16
// and 32 MiB).
constexpr unsigned shared_removal_from = 4;
constexpr std::uint64_t shared_removal_from_size = std::uint64_t{16} << 20;
// From how many processors a second converter takes every other block of
// what is read ahead, where no removal runs on a thread: the reading
// thread and the two converters, each on its own.
constexpr unsigned conversion_from = 3;
// And from which size: below it, the thread's start and its fresh memory
// cost as much as it saves (in paired runs, 1.02 to 1.08 times the time at 4
// to 16 MiB; 0.90 to 0.96 at 32 MiB, 0.83 to 0.91 at 64 MiB).
constexpr std::uint64_t conversion_from_size = std::uint64_t{32} << 20;

// `bytes` in whole pages, within one page and largest_buffer.
std::size_t fitting(std::uint64_t bytes) {
  const std::uint64_t pages = std::max<std::uint64_t>(1, (bytes + page_size - 1) / page_size);
  return static_cast<std::size_t>(std::min<std::uint64_t>(pages * page_size, largest_buffer));
}

}  // namespace

// The comment remover as the read-ahead's filter. A score whose first block
// is almost free of comments is left as it is from there on: the thread
// would scan it for nothing, beside the converter, which skips the few
// comments itself.
class comment_filter final : public block_filter {
 public:
  // `always`: a thread for every score, sharing its blocks where the
  // processors allow, for tests; `shares`: sharing them so; blocks of at
  // most `block_size` bytes.
  comment_filter(bool always, bool shares, std::size_t block_size)
      : always_(always), shares_(always || shares), block_size_(block_size) {}
  unsigned char* filter(unsigned char* bytes, std::size_t& count) override {
    seen_ += count;
    return remover_.remove(bytes, count);
  }
  bool wants_a_thread() override {
    if (always_ || remover_.removed() * worth_it >= seen_) {
      if (shares_ && processors_to_run_on() >= shared_removal_from) side_ = start_side_thread();
      if (side_ != nullptr) remover_.share_with(side_.get(), block_size_);
      return true;
    }
    remover_.pass_the_rest();
    return false;
  }

 private:
  // A thread is worth it from one byte in this many removed.
  static constexpr std::size_t worth_it = 16;
  const bool always_;
  const bool shares_;
  const std::size_t block_size_;
  std::size_t seen_ = 0;

  static_assert(comment_remover::headroom <= headroom, "the remover writes within the headroom");
  comment_remover remover_;
  std::unique_ptr<side_work> side_;  // stopped after the remover's last use
};

score_reading::score_reading(standard_input& input, reading_choice choice, bool skips_comments) {
  std::uint64_t left = 0;
  const bool known = input.bytes_left(left);
  // The byte after the last, so that the end shows in the first read; the
  // text of most scores is at most a quarter longer, and the frame's lines.
  const std::size_t block_size = known ? fitting(left + 1) : largest_buffer;
  chunk_size_ = known ? fitting(left + left / 4 + page_size) : largest_buffer;
  // A terminal is read as it is typed: no thread.
  const bool ahead =
      input.line_limit() == 0 &&
      (choice.ahead == read_ahead_choice::always ||
       (choice.ahead == read_ahead_choice::by_size && (!known || left >= read_ahead_from)));
  if (ahead) {
    // Not for a pipe, whose reads are short and slower than the converter:
    // another hand-over a block there cost more than the removal saved.
    if (skips_comments && (choice.removal == removal_choice::always ||
                           (choice.removal == removal_choice::by_processors && known &&
                            processors_to_run_on() >= removal_from)))
      filter_ = std::make_unique<comment_filter>(choice.removal == removal_choice::always,
                                                 left >= shared_removal_from_size, block_size);
    // Not for a pipe either, nor beside the removal's thread.
    const conversion_ahead converting =
        !skips_comments || choice.conversion == conversion_choice::never ? conversion_ahead::never
        : choice.conversion == conversion_choice::always                 ? conversion_ahead::always
        : known && left >= conversion_from_size && processors_to_run_on() >= conversion_from
            ? conversion_ahead::unless_filtered_there
            : conversion_ahead::never;
    // A pipe's first block is read here, and the thread starts only when it
    // comes back full, so that a small input stays on one thread.
    std::unique_ptr<blocks_ahead> blocks =
        read_ahead(input, block_size, read_ahead_blocks,
                   choice.ahead == read_ahead_choice::always || known, filter_.get(), converting);
    if (converting != conversion_ahead::never) conversions_ = blocks.get();
    blocks_ = std::move(blocks);
  }
  if (blocks_ == nullptr) blocks_ = std::make_unique<copied_blocks>(input, block_size, true);
}

score_reading::~score_reading() = default;

}  // namespace score2cs
