// The parts that the text kernels share: the line separator's two steps, and
// the block loop that every vector kernel runs with its own vector type.
// Internal to the kernels' files; everything here has internal linkage, so
// that a file compiled for a wider instruction set keeps its copies to itself.
#ifndef SCORE2CS_TEXT_KERNEL_PARTS_HPP
#define SCORE2CS_TEXT_KERNEL_PARTS_HPP

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text_kernels.hpp"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace score2cs {
namespace {

// Text follows: completes a held-back separator first.
inline void begin_text(char*& out, text_state& state) {
  if (state.separator_held) {
    std::memcpy(out, separator_rest, separator_rest_size);
    out += separator_rest_size;
    state.separator_held = false;
  }
  state.at_line_start = false;
}

// A line break: closes the line's literal, unless the line is still empty.
inline void end_line(char*& out, text_state& state) {
  if (!state.at_line_start) {
    std::memcpy(out, separator_close, separator_close_size);
    out += separator_close_size;
    state.separator_held = true;
    state.at_line_start = true;
  }
}

inline unsigned lowest_set_bit(std::uint64_t mask) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanForward64(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctzll(mask));
#endif
}

inline std::size_t count_set_bits(unsigned mask) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_popcount(mask));
#else
  return std::bitset<32>(mask).count();
#endif
}

// For each pattern of double quotes among eight bytes, the byte shuffle that
// escapes them: output byte j is input byte control[j], or a backslash where
// control[j] has its high bit set. The output is 8 bytes and one more a quote.
struct quote_shuffle {
  unsigned char control[256][16];
};

constexpr quote_shuffle make_quote_shuffle() {
  quote_shuffle table{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    unsigned j = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (pattern & (1u << i)) table.control[pattern][j++] = 0x80;
      table.control[pattern][j++] = static_cast<unsigned char>(i);
    }
    while (j < 16)
      table.control[pattern][j++] = 0x80;
  }
  return table;
}

constexpr quote_shuffle quote_shuffles = make_quote_shuffle();

// copy_text for the vectors that can shuffle bytes: sixteen bytes a store
// where they hold no quote, elsewhere eight bytes a step, their quotes
// escaped by one shuffle. Vector provides load16(in) and store16(out, bytes)
// for sixteen bytes, quotes16(bytes), a bit for each of them that is a double
// quote, and escape8(bytes, pattern), the first eight of them with the quotes
// of `pattern` escaped by quote_shuffles.control[pattern].
template <class Vector>
std::size_t copy_text_by_shuffle(const Vector& vector, char* out, const unsigned char* in,
                                 std::size_t count) {
  char* const start = out;
  std::size_t done = 0;
  while (done < count) {
    const auto bytes = vector.load16(in + done);
    std::size_t window = count - done < 16 ? count - done : 16;
    unsigned quotes = vector.quotes16(bytes) & ((1u << window) - 1);
    if (quotes == 0) {
      vector.store16(out, bytes);
      out += window;
      done += window;
      continue;
    }
    std::size_t step = window < 8 ? window : 8;
    unsigned pattern = quotes & 0xFF;
    vector.store16(out, vector.escape8(bytes, pattern));
    out += step + count_set_bits(pattern);
    done += step;
  }
  return static_cast<std::size_t>(out - start);
}

// What a vector kernel finds in one block: Vector::bits_per_byte bits set for
// each byte that is a line feed, a carriage return or a slash, and for each
// byte that is a double quote.
struct block_masks {
  std::uint64_t breaks_and_slashes;
  std::uint64_t quotes;
};

// The kernels' loop over blocks of Vector::width bytes. A Vector, made once
// a call so that it holds its constants in registers, provides:
// - masks(in), the block_masks of the block at `in`;
// - copy(out, in), which copies a whole block;
// - copy_text(out, in, count), which copies `count` bytes that hold no line
//   break and no slash, double quotes escaped, and returns how many it wrote.
//   It may read and write up to sixteen bytes past them.
// Each run of bytes between line breaks and slashes is copied by one block
// store when it holds no quote, and by copy_text when it does. Near the end,
// what is left goes to the scalar kernel.
template <class Vector>
const unsigned char* convert_text_blocks(const unsigned char* in, const unsigned char* end,
                                         const unsigned char* limit, char*& out_ref,
                                         text_state& state_ref) {
  // Kept in locals, so that the stores of text, which may alias anything, do
  // not make the compiler reload them.
  char* out = out_ref;
  text_state state = state_ref;
  auto stop = [&](const unsigned char* at) {
    out_ref = out;
    state_ref = state;
    return at;
  };
  const Vector vector;
  constexpr std::size_t width = Vector::width;
  constexpr std::uint64_t byte_bits = (std::uint64_t{1} << Vector::bits_per_byte) - 1;
  // Two blocks ahead, so that copy_text may read past any run in the block.
  auto copy_run = [&out, &vector](const unsigned char* from, std::size_t count,
                                  std::uint64_t quotes) {
    if (quotes == 0) {
      vector.copy(out, from);
      out += count;
    } else {
      out += vector.copy_text(out, from, count);
    }
  };
  // Two blocks ahead, so that copy_text may read past any run in the block.
  while (in < limit && static_cast<std::size_t>(end - in) >= 2 * width) {
    const block_masks found = vector.masks(in);
    std::uint64_t mask = found.breaks_and_slashes;
    std::size_t done = 0;  // bytes of the block converted so far
    while (mask != 0) {
      std::size_t at = lowest_set_bit(mask) / Vector::bits_per_byte;
      mask &= ~(byte_bits << (at * Vector::bits_per_byte));
      if (at > done) {
        begin_text(out, state);
        std::uint64_t run = (std::uint64_t{1} << (at * Vector::bits_per_byte)) -
                            (std::uint64_t{1} << (done * Vector::bits_per_byte));
        copy_run(in + done, at - done, found.quotes & run);
      }
      const unsigned char* special = in + at;
      if (*special == '/') {
        if (special[1] == '/' || special[1] == '*') return stop(special);
        begin_text(out, state);
        *out++ = '/';
      } else {
        end_line(out, state);
      }
      done = at + 1;
    }
    if (done < width) {
      begin_text(out, state);
      copy_run(in + done, width - done, found.quotes >> (done * Vector::bits_per_byte));
    }
    in += width;
  }
  stop(in);
  return convert_text_scalar(in, end, limit, out_ref, state_ref);
}

}  // namespace
}  // namespace score2cs

#endif
