// The vector kernels' one algorithm, written once over a thin wrapper of each
// processor's vectors. It walks the score a window of 64 bytes at a time:
// the window's masks, a bit a byte, come from the grammar's classes; the
// text between two line breaks or comments is stored whole (its escaped
// bytes given their prefix by a byte shuffle, where the processor has one),
// line breaks go to the scalar machine's own steps, and a comment is skipped
// to its end, found in the window's masks or searched for beyond it. The
// scalar machine takes every state but text, and the last bytes, which a
// window would read past.
//
// A wrapper V provides:
// - `vector`, and `width`, the bytes in one (16 or 32);
// - load(in) and store(out, vector), unaligned;
// - splat(byte), equal(a, b) (all ones where a byte is equal), greater(a, b)
//   (all ones where a's byte is greater, both read as signed) and either(a, b);
// - bits(vectors), the 64-bit mask of the 64 / width vectors of a window, a
//   bit for each byte that is all ones;
// - `shuffles`, whether it has escape8(out, in, pattern), which stores the
//   eight bytes at `in` with grammar::escape_prefix in front of each byte that
//   `pattern` marks, and up to eight bytes more.
// Internal to the kernels' files, with internal linkage, so that a file
// compiled for a wider instruction set keeps its copies to itself.
#ifndef SCORE2CS_BLOCK_CONVERTER_HPP
#define SCORE2CS_BLOCK_CONVERTER_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "score_grammar.hpp"
#include "score_machine.hpp"
#include "text_kernels.hpp"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace score2cs {
namespace {

inline unsigned lowest_bit(std::uint64_t mask) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanForward64(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctzll(mask));
#endif
}

inline unsigned bit_count(std::uint64_t mask) {
#if defined(_MSC_VER)
  return static_cast<unsigned>(__popcnt64(mask));
#else
  return static_cast<unsigned>(__builtin_popcountll(mask));
#endif
}

// The lowest set bit of `mask`, or 64 for none.
inline unsigned first_bit(std::uint64_t mask) {
  return mask != 0 ? lowest_bit(mask) : 64;
}

// The bits below `bit`, up to 64.
inline std::uint64_t bits_below(unsigned bit) {
  return bit >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bit) - 1;
}

// For each pattern of escaped bytes among eight, the byte shuffle that
// escapes them. Its source is the eight bytes followed by eight escape
// prefixes: output byte j is source byte control[j], so 8 stands for a
// prefix.
struct escape_shuffle {
  unsigned char control[256][16];
};

constexpr escape_shuffle make_escape_shuffle() {
  escape_shuffle table{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    unsigned j = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (pattern & (1u << i)) table.control[pattern][j++] = 8;
      table.control[pattern][j++] = static_cast<unsigned char>(i);
    }
    while (j < 16)
      table.control[pattern][j++] = 8;
  }
  return table;
}

constexpr escape_shuffle escape_shuffles = make_escape_shuffle();

template <class V>
struct window {
  static constexpr std::size_t size = 64;
  static constexpr std::size_t count = size / V::width;
  typename V::vector bytes[count];

  explicit window(const unsigned char* in) {
    for (std::size_t i = 0; i < count; ++i)
      bytes[i] = V::load(in + i * V::width);
  }

  // A bit for each byte of the window that is one of `set`.
  template <std::size_t N>
  std::uint64_t mask_of(const unsigned char (&set)[N]) const {
    typename V::vector found[count];
    for (std::size_t i = 0; i < count; ++i) {
      found[i] = V::equal(bytes[i], V::splat(set[0]));
      for (std::size_t k = 1; k < N; ++k)
        found[i] = V::either(found[i], V::equal(bytes[i], V::splat(set[k])));
    }
    return V::bits(found);
  }
  std::uint64_t mask_of(unsigned char byte) const {
    const unsigned char set[1] = {byte};
    return mask_of(set);
  }
  // A bit for each byte of the window from `byte` + 1 to 0x7F, bytes read
  // as signed: 0xFF (-1) marks ASCII, 0x1F the bytes from the space on.
  std::uint64_t mask_above(unsigned char byte) const {
    typename V::vector found[count];
    for (std::size_t i = 0; i < count; ++i)
      found[i] = V::greater(bytes[i], V::splat(byte));
    return V::bits(found);
  }
};

// 64 bytes from `from` to `out`.
template <class V>
inline void copy64(char* out, const unsigned char* from) {
  for (std::size_t i = 0; i < 64; i += V::width)
    V::store(out + i, V::load(from + i));
}

// The `length` bytes of text at `from` (at most 64, no line break among
// them), whose escaped bytes `escaped` marks, to `out`, each escaped byte
// given its prefix one at a time; returns the end of the text written.
// Writes up to 64 bytes past it, and reads up to 128 bytes from `from`.
template <class V>
inline char* copy_text(char* out, const unsigned char* from, unsigned length,
                       std::uint64_t escaped) {
  escaped &= bits_below(length);
  unsigned at = 0;
  while (escaped != 0) {
    const unsigned next = lowest_bit(escaped);
    escaped &= escaped - 1;
    copy64<V>(out, from + at);
    out += next - at;
    *out++ = grammar::escape_prefix;
    at = next;
  }
  copy64<V>(out, from + at);
  return out + (length - at);
}

// A window's 64 bytes with their escaped bytes given their prefix, eight at
// a time by the wrapper's shuffle, for its runs of text to be cut from:
// where the window's byte `at` is, and how much text the bytes up to `to`
// make from there. Up to 128 bytes, and room for a copy of 128 from any
// byte's place.
template <class V>
struct escaped_window {
  alignas(64) char bytes[4 * 64];
  std::uint64_t escaped;

  void fill(const unsigned char* in, std::uint64_t escaped_bytes) {
    escaped = escaped_bytes;
    for (unsigned group = 0; group < 64; group += 8)
      V::escape8(bytes + place_of(group), in + group,
                 static_cast<unsigned>(escaped >> group) & 0xFF);
  }
  unsigned place_of(unsigned at) const { return at + bit_count(escaped & bits_below(at)); }
};

// The text of the window's bytes [at, stop) to `out`: from the window
// itself where it has no escaped byte, else from its escaped copy. Writes up
// to 128 bytes past the text.
template <class V>
inline char* write_run(char* out, const unsigned char* in, const escaped_window<V>* staged,
                       std::uint64_t escaped, unsigned at, unsigned stop) {
  if constexpr (V::shuffles) {
    if (staged == nullptr) {
      copy64<V>(out, in + at);
      return out + (stop - at);
    }
    const unsigned from = staged->place_of(at);
    const auto* bytes = reinterpret_cast<const unsigned char*>(staged->bytes);
    copy64<V>(out, bytes + from);
    copy64<V>(out + 64, bytes + from + 64);
    return out + (staged->place_of(stop) - from);
  } else {
    (void)staged;
    return copy_text<V>(out, in + at, stop - at, at < 64 ? escaped >> at : 0);
  }
}

// The whole line separator, and two spare bytes, for one eight-byte store.
constexpr char separator_store[8] = {grammar::separator_close[0],
                                     grammar::separator_close[1],
                                     grammar::separator_rest[0],
                                     grammar::separator_rest[1],
                                     grammar::separator_rest[2],
                                     grammar::separator_rest[3],
                                     0,
                                     0};
static_assert(grammar::separator_close_size + grammar::separator_rest_size == 6,
              "the separator fits the store");

// A window with no comment: its runs of text, each stored whole and followed
// by the whole separator where a run of line breaks follows it within the
// window (the separator's store is written after the last run too, past the
// text, where what follows overwrites it), the rest held back where the
// breaks reach the window's end. The runs are found from the masks alone, a
// step each. (A fixed count of steps, which would take no branch on where the
// lines end, took a tenth more time.)
template <class V>
inline char* write_lines(machine_state& state, char* out, const unsigned char* in,
                         const escaped_window<V>* staged, std::uint64_t breaks,
                         std::uint64_t escaped) {
  no_notes none;
  unsigned at = 0;
  if (breaks & 1) {
    out = machine::end_line(state, out);
    at = first_bit(~breaks);
    if (at == 64) return out;
  }
  out = machine::begin_text(state, out, none, 0);
  const std::uint64_t text = ~breaks & ~bits_below(at);
  std::uint64_t starts = text & ~(text << 1);
  std::uint64_t ends = breaks & (text << 1);
  while (starts != 0) {
    const unsigned from = first_bit(starts), to = first_bit(ends);
    out = write_run<V>(out, in, staged, escaped, from, to);
    std::memcpy(out, separator_store, sizeof separator_store);
    out += to < 64 ? state.close_size() + state.rest_size() : 0;
    starts &= starts - 1;
    ends &= ends - 1;
  }
  if (breaks >> 63) {
    // The breaks reach the window's end: the separator's rest waits.
    out -= state.rest_size();
    state.at_line_start = true;
    state.separator_held = true;
  }
  return out;
}

// Inside a comment at `in`: past its end, a window at a time while the
// window and the byte after it are there, then as the machine searches.
template <class V>
inline const unsigned char* skip_comment(machine_state& state, const unsigned char* in,
                                         const unsigned char* end) {
  using place = machine_state::place;
  while (static_cast<std::size_t>(end - in) > 64) {
    const window<V> bytes(in);
    if (state.where == place::line_comment) {
      const std::uint64_t ends = bytes.mask_of(grammar::line_comment_end);
      if (ends != 0) {
        state.where = place::text;
        return in + lowest_bit(ends) + 1;
      }
    } else {
      if (state.where == place::block_comment_star && in[0] == grammar::slash) {
        state.where = place::text;
        return in + 1;
      }
      const std::uint64_t closes = bytes.mask_of(grammar::star) &
                                   (bytes.mask_of(grammar::slash) >> 1 |
                                    static_cast<std::uint64_t>(in[64] == grammar::slash) << 63);
      if (closes != 0) {
        state.where = place::text;
        return in + lowest_bit(closes) + 2;
      }
      state.where = in[63] == grammar::star ? place::block_comment_star : place::block_comment;
    }
    in += 64;
  }
  return machine::skip_comment(state, in, end);
}

// The kernel: converts [in, end) from `state` to `out`, as run_machine does.
template <class V>
char* convert_blocks(machine_state& state_ref, const unsigned char* in, const unsigned char* end,
                     char* out) {
  using place = machine_state::place;
  no_notes none;
  // Kept in a local, so that the stores of text, which may alias anything, do
  // not make the compiler reload it.
  machine_state state = state_ref;
  // A window, the byte after it, and the 64 bytes that a copy of its last
  // text reads from there.
  constexpr std::size_t reach = 3 * 64;
  while (static_cast<std::size_t>(end - in) >= reach) {
    if (state.where == place::slash) {
      out = run_machine(state, in, in + 1, out);
      ++in;
      continue;
    }
    if (state.where != place::text) {
      in = skip_comment<V>(state, in, end);
      continue;
    }
    const window<V> bytes(in);
    const std::uint64_t breaks = bytes.mask_of(grammar::line_breaks);
    const std::uint64_t escaped = bytes.mask_of(grammar::escaped_bytes);
    const std::uint64_t slashes = bytes.mask_of(grammar::slash);
    // Where the text stops: at each line break and each slash that opens a
    // comment (one followed by a slash or an asterisk).
    std::uint64_t stops = breaks;
    std::uint64_t stars = 0;
    const auto after_window = static_cast<std::uint64_t>(in[64]);
    if (slashes != 0) {
      stars = bytes.mask_of(grammar::star);
      const std::uint64_t marked_after =
          static_cast<std::uint64_t>(after_window == grammar::slash ||
                                     after_window == grammar::star)
          << 63;
      stops |= slashes & ((slashes | stars) >> 1 | marked_after);
    }
    // With a shuffle, the window's escaped bytes are escaped all at once.
    escaped_window<V> stage;
    const escaped_window<V>* staged = nullptr;
    if (V::shuffles && escaped != 0) {
      stage.fill(in, escaped);
      staged = &stage;
    }
    if (stops == breaks) {
      out = write_lines<V>(state, out, in, staged, breaks, escaped);
      in += 64;
      continue;
    }
    unsigned at = 0;
    for (;;) {
      const unsigned stop = first_bit(stops);
      if (stop > at) {
        out = machine::begin_text(state, out, none, 0);
        out = write_run<V>(out, in, staged, escaped, at, stop);
      }
      if (stop == 64) {
        at = 64;
        break;
      }
      if ((breaks >> stop) & 1) {
        // The whole run of breaks, which writes one separator at most.
        out = machine::end_line(state, out);
        const std::uint64_t after = ~breaks & ~bits_below(stop);
        at = after != 0 ? lowest_bit(after) : 64;
        stops &= ~bits_below(at);
        continue;
      }
      stops &= stops - 1;
      // A comment opens at `stop`: its end in the window, or the machine's
      // search from its body on.
      const unsigned body = stop + 2;
      std::uint64_t ends;
      unsigned past_end;
      if (in[stop + 1] == grammar::slash) {
        machine::open_comment(state, comment_kind::line, none, 0);
        ends = body < 64 ? bytes.mask_of(grammar::line_comment_end) & ~bits_below(body) : 0;
        past_end = 1;
      } else {
        machine::open_comment(state, comment_kind::block, none, 0);
        const std::uint64_t closes =
            stars &
            (slashes >> 1 | static_cast<std::uint64_t>(after_window == grammar::slash) << 63);
        ends = body < 64 ? closes & ~bits_below(body) : 0;
        past_end = 2;
      }
      if (ends == 0) {
        at = body;
        break;
      }
      state.where = place::text;
      at = lowest_bit(ends) + past_end;
      if (at >= 64) break;
      stops &= ~bits_below(at);
    }
    in += at;
  }
  out = run_machine(state, in, end, out);
  state_ref = state;
  return out;
}

}  // namespace
}  // namespace score2cs

#endif
