// Comment removal on a kernel's comment stripping (comment_strip.hpp): its
// scan and its compress, a block of 64 bytes at a time, the kept bytes
// moved to the front in place; and a scan and compress in plain C++.
// Internal to the kernels' files, with internal linkage, like
// comment_strip.hpp, and included after it.
#ifndef SCORE2CS_COMMENT_REMOVAL_BLOCKS_HPP
#define SCORE2CS_COMMENT_REMOVAL_BLOCKS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "comment_strip.hpp"
#include "text_kernels.hpp"

namespace score2cs {
namespace {

static_assert(static_cast<int>(comment_stripper::place::line_comment) ==
                      static_cast<int>(comment_removal_state::place::line_comment) &&
                  static_cast<int>(comment_stripper::place::block_comment) ==
                      static_cast<int>(comment_removal_state::place::block_comment) &&
                  static_cast<int>(comment_stripper::place::breaks_after) ==
                      static_cast<int>(comment_removal_state::place::breaks_after),
              "the two say the same places");

// The comment rule's masks made eight bytes at a time in a 64-bit word,
// and the kept bytes moved to the front run by run (a comment is one range,
// so a block's kept bytes are a few runs): plain C++, for the removal where
// no vector kernel runs and for a score's last bytes. Its compress stores
// only the kept bytes.
struct scalar_strip {
  static comment_scan scan(const unsigned char* at) {
    std::uint64_t slashes = 0, asterisks = 0, line_feeds = 0, returns = 0;
    for (unsigned group = 0; group < 64; group += 8) {
      const std::uint64_t word = word_at(at + group);
      slashes |= equal_bytes(word, '/') << group;
      asterisks |= equal_bytes(word, '*') << group;
      line_feeds |= equal_bytes(word, '\n') << group;
      returns |= equal_bytes(word, '\r') << group;
    }
    // Each byte's follower: the next one's bit, and the byte after the
    // block for the last.
    const std::uint64_t next_slashes = slashes >> 1 | std::uint64_t{at[64] == '/'} << 63;
    const std::uint64_t next_asterisks = asterisks >> 1 | std::uint64_t{at[64] == '*'} << 63;
    return {slashes & next_slashes, slashes & next_asterisks, asterisks & next_slashes, line_feeds,
            line_feeds | returns};
  }

  // The eight bytes at `at`, the first in the lowest bits, on any byte order.
  static std::uint64_t word_at(const unsigned char* at) {
    std::uint64_t word = 0;
    for (unsigned i = 0; i < 8; ++i)
      word |= std::uint64_t{at[i]} << 8 * i;
    return word;
  }

  // A bit for each byte of `word` that is `byte`, the first byte's lowest.
  // The bytes that equal it are zero after the exclusive or. Adding 0x7F to
  // a byte's low seven bits sets its top bit unless they are all zero (the
  // sum never carries into the next byte), and or'ing in the byte sets it
  // where the byte's own top bit is set: inverted, only the top bits of the
  // zero bytes are set. The multiply gathers them, moved to each byte's
  // lowest bit, into the top byte: byte i's lands on bit 56 + i, and no two
  // of the products share a bit.
  static std::uint64_t equal_bytes(std::uint64_t word, unsigned char byte) {
    constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t differ = word ^ (0x0101010101010101 * byte);
    const std::uint64_t zeros = ~(((differ & low_bits) + low_bits) | differ | low_bits);
    return (zeros >> 7) * 0x0102040810204080 >> 56;
  }

  static std::size_t compress(unsigned char* to, const unsigned char* at, std::uint64_t kept) {
    std::size_t count = 0;
    while (kept != 0) {
      // Adding the run's lowest bit clears the run and sets the bit after
      // it, which is lost where the run ends the block.
      const unsigned first = lowest_set_bit(kept);
      const std::uint64_t after = kept + (kept & (0 - kept));
      const unsigned last = after != 0 ? lowest_set_bit(after) : 64;
      kept &= after;
      std::memmove(to + count, at + first, last - first);
      count += last - first;
    }
    return count;
  }
};

// Where a Strip's kept bytes go: each block's compressed to `to`, which
// lags where they come from. Its compress stores up to 64 bytes from there:
// in place, it writes over no byte that it has still to read. A Strip that
// stores further (`staged`) compresses into a stage first.
template <class Strip, bool staged>
class kept_bytes {
 public:
  explicit kept_bytes(unsigned char* to) : to_(to) {}
  void put(const Strip& strip, const unsigned char* at, std::uint64_t kept) {
    if (to_ == at && kept == ~std::uint64_t{0}) {
      // Nothing removed yet: the bytes are where they go. (Asked in this
      // order: once bytes are removed, the first question always says no,
      // and whether a block keeps all its bytes is a guess.)
      to_ += 64;
    } else if (staged) {
      unsigned char stage[2 * 64];
      const std::size_t count = strip.compress(stage, at, kept);
      std::memcpy(to_, stage, 64);
      to_ += count;
    } else {
      to_ += strip.compress(to_, at, kept);
    }
  }
  unsigned char* end() const { return to_; }

 private:
  unsigned char* to_;
};

template <class Strip>
std::uint64_t kept_of(const Strip& strip, comment_stripper& comments, const unsigned char* at) {
  return comments.template kept<resolving_every_block<Strip>::value, false>(strip.scan(at), at);
}

inline comment_stripper stripper_of(const comment_removal_state& state) {
  return comment_stripper(static_cast<comment_stripper::place>(state.where), state.taken_ahead);
}

inline void leave(comment_removal_state& state, const comment_stripper& comments) {
  state.where = static_cast<comment_removal_state::place>(comments.where());
  state.taken_ahead = static_cast<unsigned char>(comments.taken_ahead());
}

// A comment_removal_kernel on `Strip`, in place.
template <class Strip, bool staged>
std::size_t remove_comment_blocks(comment_removal_state& state, unsigned char* bytes,
                                  std::size_t blocks) {
  comment_stripper comments = stripper_of(state);
  const Strip strip;
  kept_bytes<Strip, staged> kept(bytes);
  for (std::size_t block = 0; block < blocks; ++block) {
    const unsigned char* const at = bytes + 64 * block;
    kept.put(strip, at, kept_of(strip, comments, at));
  }
  leave(state, comments);
  return static_cast<std::size_t>(kept.end() - bytes);
}

// The comment_removal_steps on `Strip`.
template <class Strip>
void comment_block_masks(comment_removal_state& state, const unsigned char* bytes,
                         std::size_t blocks, std::uint64_t* masks) {
  comment_stripper comments = stripper_of(state);
  const Strip strip;
  for (std::size_t block = 0; block < blocks; ++block)
    masks[block] = kept_of(strip, comments, bytes + 64 * block);
  leave(state, comments);
}

template <class Strip, bool staged>
std::size_t compress_by_masks(unsigned char* to, const unsigned char* from, std::size_t blocks,
                              const std::uint64_t* masks) {
  const Strip strip;
  kept_bytes<Strip, staged> kept(to);
  for (std::size_t block = 0; block < blocks; ++block)
    kept.put(strip, from + 64 * block, masks[block]);
  return static_cast<std::size_t>(kept.end() - to);
}

template <class Strip, bool staged>
comment_removal_steps removal_steps_on() {
  return {comment_block_masks<Strip>, compress_by_masks<Strip, staged>};
}

}  // namespace
}  // namespace score2cs

#endif
