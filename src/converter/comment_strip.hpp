// Comments as byte ranges, for the vector kernels' conversions that skip
// them silently: the comment rule on the masks of 64-byte blocks, and the
// loop that strips a score's comments into a stage and converts the stage
// by a kernel's own comment-free path. Internal to the kernels' files, with
// internal linkage, like text_kernel_parts.hpp.
//
// For the output a comment's bytes (a line comment's with its line feed)
// simply vanish, and so does the run of line breaks right after it: a
// comment leaves at_line_start set, and a break then appends nothing. So the
// stage holds the score's bytes less those, and converts as the score does.
// No comment can open in the stage where one was removed: the byte before a
// comment is never a slash, since it would have opened the comment itself.
#ifndef SCORE2CS_COMMENT_STRIP_HPP
#define SCORE2CS_COMMENT_STRIP_HPP

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "text_kernel_parts.hpp"
#include "text_kernels.hpp"

namespace score2cs {
namespace {

// What the comment rule asks of a block of 64 bytes, a bit a byte, each
// made with the byte after the block.
struct comment_scan {
  std::uint64_t line_opens;   // slashes followed by a slash
  std::uint64_t block_opens;  // slashes followed by an asterisk
  std::uint64_t closes;       // asterisks followed by a slash
  std::uint64_t line_feeds;
  std::uint64_t breaks;  // line feeds and carriage returns
};

// The masks of 64 bytes from those of their two halves, for the kernels
// that scan 32 bytes at a time.
inline comment_scan joined_scans(const comment_scan& low, const comment_scan& high) {
  return {low.line_opens | high.line_opens << 32, low.block_opens | high.block_opens << 32,
          low.closes | high.closes << 32, low.line_feeds | high.line_feeds << 32,
          low.breaks | high.breaks << 32};
}

// Follows the comments through a score's blocks, in order, and says which
// bytes of each stay, remembering where an open comment opened and where
// the last removed bytes end.
class comment_stripper {
 public:
  // A bit each, so that a block's arithmetic takes the place it starts in
  // with no comparison, which the compiler would make a branch.
  enum class place { text = 0, line_comment = 1, block_comment = 2, breaks_after = 4 };

  comment_stripper() = default;
  // Goes on from where another left its last block: at `where`, with the
  // first `taken_ahead` bytes taken by that block's comment.
  comment_stripper(place where, unsigned taken_ahead) : where_(where), skip_(taken_ahead) {}

  // The bytes of the block at `base` that stay, a bit each: resolved at
  // once by bit arithmetic where the block's comments cannot interfere,
  // walked comment by comment where they might. Unless `every_block`, a
  // block with fewer than two marks (openings and closes) is walked too,
  // which costs fewer steps when its branches are foreseen. Unless
  // `places`, where an open comment opened and where the removed bytes end
  // are not followed, and with `every_block` a resolved block leaves its
  // state with no branch: whether a block ends in a comment is as good as
  // random in a score full of them, and a mispredicted branch costs more
  // than the block's steps. (Where blocks are walked too, the walk's own
  // branches outweigh it: the narrower kernels took longer so.)
  template <bool every_block, bool places = true>
  std::uint64_t kept(const comment_scan& scan, const unsigned char* base) {
    std::uint64_t marks = scan.line_opens | scan.block_opens | scan.closes;
    // A block of text with no mark keeps every byte: a branch that text
    // with few comments foresees, so that its blocks wait on no state.
    if (!places && (marks | static_cast<unsigned>(where_) | skip_) == 0) return ~std::uint64_t{0};
    marks &= marks - 1;
    constexpr bool follows_places = places || !every_block;
    std::uint64_t bits;
    return (every_block || marks != 0) && resolved<follows_places>(scan, base, bits)
               ? bits
               : walked(scan, base);
  }

  place where() const { return where_; }
  bool in_comment() const {
    return where_ == place::line_comment || where_ == place::block_comment;
  }
  // How many of the next block's bytes the last block's comment took.
  unsigned taken_ahead() const { return skip_; }
  // In a comment: where it opened.
  const unsigned char* opened_at() const { return opened_at_; }
  // Where the last removed bytes, a comment's and the breaks after it, end.
  const unsigned char* removal_end() const { return removal_end_; }

 private:
  // Every comment of the block at once, taking each opening slash's comment
  // to run to the next end of its kind: a line comment from the first
  // opening of its line to the line feed, a block comment from the first
  // opening to the next "*/". Subtracting the openings from the ends sets
  // the bits from each first opening up to its end (the later openings
  // before the same end just clear their own bits, which are set back), and
  // borrows past the block where a comment stays open. That is the comment
  // rule itself wherever no comment of one kind holds an opening of the
  // other, and no "*/" shares a byte with an opening; otherwise (false) the
  // state is left as it was for the walk.
  template <bool places>
  bool resolved(const comment_scan& scan, const unsigned char* base, std::uint64_t& kept_bits) {
    // A byte that the last block's comment took (its opening's follower,
    // or the slash of its "*/") opens or closes nothing. Only a mark split
    // by a block's end takes one: a branch, seldom taken, costs fewer steps
    // than masking every block's marks.
    const std::uint64_t taken = skip_;
    std::uint64_t line_opens = scan.line_opens;
    std::uint64_t block_opens = scan.block_opens;
    std::uint64_t closes = scan.closes;
    if (taken != 0) {
      line_opens &= ~taken;
      block_opens &= ~taken;
      closes &= ~taken;
    }
    // A comment that the last block left open goes on from the first byte.
    // Where the block starts, a bit for each place: read as bits with no
    // branch, or compared (which the compiler makes branches, foreseen
    // where blocks are walked too and text is long).
    const unsigned at = static_cast<unsigned>(where_);
    const unsigned in_line_at_start = places ? where_ == place::line_comment : at & 1;
    const unsigned in_block_at_start = places ? where_ == place::block_comment : at >> 1 & 1;
    const unsigned in_breaks_at_start = places ? where_ == place::breaks_after : at >> 2 & 1;
    const std::uint64_t line_from = line_opens | in_line_at_start;
    const std::uint64_t block_from = block_opens | in_block_at_start;
    const std::uint64_t line_ends = scan.line_feeds;
    // Each "*/" as its slash; one whose slash is the next block's first
    // byte counts where the block comment would run to the end.
    const std::uint64_t block_ends = closes << 1;
    const std::uint64_t in_line = ((line_ends - line_from) ^ line_ends) | line_from;
    const std::uint64_t in_block = ((block_ends - block_from) ^ block_ends) | block_from;
    // Comments of the two kinds that share a byte: the later opening lies
    // in the other comment.
    if (((in_line & in_block) | (block_ends & (line_opens | block_opens)) |
         (closes & block_opens << 1)) != 0)
      return false;
    const bool line_open = line_ends < line_from;
    const bool block_open = block_ends < block_from && (closes >> 63) == 0;
    // The run of breaks after each comment goes with it: the breaks that
    // adding the first break after it carries through.
    const std::uint64_t comments = in_line | in_block | taken;
    const std::uint64_t after = (comments << 1 | in_breaks_at_start) & ~comments;
    const std::uint64_t first_breaks = after & scan.breaks;
    const std::uint64_t breaks = scan.breaks & ~(scan.breaks + first_breaks);
    const std::uint64_t removed = comments | breaks;
    kept_bits = ~removed;
    // The state the block leaves. A comment left open covers the bits from
    // its first opening after the last end of its kind on, with the ends
    // taken out: the top run of them. (The two kinds are never both open:
    // they would share the block's last byte.)
    if (!places) {
      const std::uint64_t line_mask = 0 - static_cast<std::uint64_t>(line_open);
      const std::uint64_t from = (line_from & line_mask) | (block_from & ~line_mask);
      const std::uint64_t ends = (line_ends & line_mask) | (block_ends & ~line_mask);
      // The open comment opened at the last byte: its follower is the next
      // block's first.
      const unsigned opened_last =
          static_cast<unsigned>(((((ends - from) | from) & ~ends) >> 62) == 2);
      const unsigned open = static_cast<unsigned>(line_open) | static_cast<unsigned>(block_open);
      const unsigned ends_removed = static_cast<unsigned>(removed >> 63) & (open ^ 1);
      where_ = static_cast<place>(static_cast<unsigned>(line_open) |
                                  static_cast<unsigned>(block_open) << 1 | ends_removed << 2);
      // Else a "*/" whose slash is the next block's first byte takes it.
      const unsigned open_mask = 0 - open;
      skip_ =
          (opened_last & open_mask) | (static_cast<unsigned>(block_ends < block_from) & ~open_mask);
      return true;
    }
    if (line_open || block_open) {
      const std::uint64_t from = line_open ? line_from : block_from;
      const std::uint64_t ends = line_open ? line_ends : block_ends;
      const std::uint64_t not_open = ~(((ends - from) | from) & ~ends);
      const unsigned opening = not_open == 0 ? 0 : highest_set_bit(not_open) + 1;
      const place left = line_open ? place::line_comment : place::block_comment;
      // One that the last block left open keeps where it opened; one that
      // opens right after removed bytes is where they end.
      if (opening != 0 || where_ != left) {
        const std::uint64_t removed_before = removed << 1 | (where_ != place::text ? 1 : 0);
        opened_at_ = base + opening;
        if (((removed_before >> opening) & 1) != 0) removal_end_ = opened_at_;
      }
      where_ = left;
      skip_ = static_cast<unsigned>(opening == 63);
    } else if ((removed >> 63) != 0) {
      where_ = place::breaks_after;
      // A "*/" whose slash is the next block's first byte takes it.
      skip_ = static_cast<unsigned>(block_ends < block_from);
    } else {
      where_ = place::text;
      skip_ = 0;
    }
    return true;
  }

  // The same a step for each comment, with no branch on its kind, so that a
  // block of many comments costs few mispredicted branches: to its end, then
  // past the breaks after it. Places are walked as single bits and the masks
  // of the bits from them on (0 - bit), so that a step waits on no bit
  // count. The first step may go on with what the last block left.
  std::uint64_t walked(const comment_scan& scan, const unsigned char* base) {
    std::uint64_t removed = 0;
    std::uint64_t removal = 1;                        // where the removed bytes being walked start
    std::uint64_t from = ~std::uint64_t{0} << skip_;  // where the walk looks on
    skip_ = 0;
    for (bool carried = where_ != place::text;; carried = false) {
      if (!carried) {
        const std::uint64_t opens = (scan.line_opens | scan.block_opens) & from;
        if (opens == 0) return ~removed;
        removal = opens & (0 - opens);
        opened_at_ = base + lowest_set_bit(removal);
        where_ = (scan.line_opens & removal) != 0 ? place::line_comment : place::block_comment;
        // Past the slash and its follower, which is the next block's first
        // byte where the slash is this one's last; a block comment's
        // asterisk closes nothing.
        from = 0 - (removal << 2);
        skip_ = static_cast<unsigned>(removal >> 63);
      }
      if (where_ != place::breaks_after) {
        // A line comment ends after its line feed, a block comment after
        // the slash of its "*/"; either may end at the block's end, and the
        // slash may be the next block's first byte.
        const bool line = where_ == place::line_comment;
        const std::uint64_t ends = (line ? scan.line_feeds : scan.closes) & from;
        if (ends == 0) return ~(removed | (0 - removal));
        const std::uint64_t end_bit = ends & (0 - ends);
        const std::uint64_t after = line ? end_bit << 1 : end_bit << 2;
        where_ = place::breaks_after;
        if (after == 0) {
          skip_ = line ? 0 : static_cast<unsigned>(end_bit >> 63);
          return ~(removed | (0 - removal));
        }
        from = 0 - after;
      }
      const std::uint64_t text = ~scan.breaks & from;
      if (text == 0) return ~(removed | (0 - removal));
      const std::uint64_t text_bit = text & (0 - text);
      removed |= text_bit - removal;
      removal_end_ = base + lowest_set_bit(text_bit);
      where_ = place::text;
      from = 0 - text_bit;
    }
  }

  place where_ = place::text;
  unsigned skip_ = 0;
  const unsigned char* removal_end_ = nullptr;
  const unsigned char* opened_at_ = nullptr;
};

// For each pattern of kept bytes among eight, the byte shuffle that packs
// them from the first (the rest of the eight are spare), for the kernels
// that compress a block eight bytes at a time.
struct keep_shuffle {
  unsigned char control[256][8];
};

constexpr keep_shuffle make_keep_shuffle() {
  keep_shuffle table{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    unsigned j = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (pattern & (1u << i)) table.control[pattern][j++] = static_cast<unsigned char>(i);
    }
  }
  return table;
}

constexpr keep_shuffle keep_shuffles = make_keep_shuffle();

// Whether a Strip has every block's comments resolved at once (its
// `resolves_every_block`), rather than only those of blocks with two marks
// or more: for a kernel whose other work leaves room for the steps.
template <class Strip, class = void>
struct resolving_every_block : std::false_type {};
template <class Strip>
struct resolving_every_block<Strip, std::void_t<decltype(Strip::resolves_every_block)>>
    : std::bool_constant<Strip::resolves_every_block> {};

// How many kept bytes the stage takes before it is converted; it has room
// for a block's store more.
constexpr std::size_t stage_size = 8192;
// How many blocks in a row with no comment send the loop back to the
// kernel's own path, which stores such text with no stage between.
constexpr unsigned quiet_blocks = 4;

// From the comment at `in`, with more than 64 bytes to `end`: block by block
// into a stage, which is converted, until the comments stop, the stage is
// full, or `limit`; returns where the conversion goes on, and whether
// `convert` is to take over from there (`take_over`). Apart, with its stage,
// so that the kernel's frames on the way to the first comment stay shallow:
// each page of stack deeper is a fresh page for a small score.
template <class Strip, class Convert>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
const unsigned char*
strip_and_convert(Convert convert, const unsigned char* in, const unsigned char* end,
                  const unsigned char* limit, char*& out, text_state& state, bool& take_over) {
  const Strip strip;
  unsigned char stage[stage_size + 64];
  comment_stripper comments;
  unsigned char* staged = stage;
  const unsigned char* base = in;
  unsigned quiet = 0;
  while (static_cast<std::size_t>(end - base) > 64 && base < limit &&
         static_cast<std::size_t>(staged - stage) <= stage_size - 64 && quiet < quiet_blocks) {
    const std::uint64_t kept =
        comments.template kept<resolving_every_block<Strip>::value>(strip.scan(base), base);
    staged += strip.compress(staged, base, kept);
    quiet = kept == ~std::uint64_t{0} && comments.where() == comment_stripper::place::text
                ? quiet + 1
                : 0;
    base += 64;
  }
  // The stage ends at `base` (and any of its bytes that the last comment
  // took), or where an open comment opened.
  base += comments.taken_ahead();
  take_over = false;
  if (comments.in_comment()) {
    take_over = base >= limit || static_cast<std::size_t>(end - base) <= 64;
    base = comments.opened_at();
  }
  if (staged != stage) {
    const unsigned char* const stage_end = staged;
    // Only a slash as its last byte stays: its follower is the next
    // byte of the score, after the stage.
    if (convert(stage, stage_end, stage_end, out, state) != stage_end) --base;
  }
  // Removed bytes right before where the stage ends leave a line's start.
  if (comments.where() == comment_stripper::place::breaks_after || comments.removal_end() == base)
    state.at_line_start = true;
  return base;
}

// A kernel's conversion, for one that skips comments silently: its own path
// (`convert`, which skips comments itself where the state says so, and
// stops at each where it does not) runs while it meets no comment; from a
// comment on, the blocks are stripped of their comments into a stage, whose
// bytes `convert` converts at once. A Strip provides:
// - scan(at), the comment_scan of the 64 bytes at `at` (reading 65);
// - compress(to, at, kept), which writes the kept bytes of the 64 at `at`
//   to `to` (storing up to 64) and returns how many.
// At a comment that runs past `limit` or near `end`, and for the last bytes,
// `convert` takes over, skipping comments itself, from the comment's slash.
// Any other conversion is `convert`'s alone.
template <class Strip, class Convert>
const unsigned char* convert_stripping_comments(Convert convert, const unsigned char* in,
                                                const unsigned char* end,
                                                const unsigned char* limit, char*& out,
                                                text_state& state) {
  if (!state.skip_comments || state.stop_at_pieces) return convert(in, end, limit, out, state);
  for (;;) {
    // Straight on to the next comment.
    state.skip_comments = false;
    in = convert(in, end, limit, out, state);
    state.skip_comments = true;
    if (in >= limit || end - in < 2 || !opens_comment(in, end)) return in;
    if (static_cast<std::size_t>(end - in) <= 64) return convert(in, end, limit, out, state);
    bool take_over;
    in = strip_and_convert<Strip>(convert, in, end, limit, out, state, take_over);
    if (take_over) return convert(in, end, limit, out, state);
    if (in >= limit) return in;
  }
}

}  // namespace
}  // namespace score2cs

#endif
