// The SSE2 kernel: sixteen bytes at a time, on every x86-64 processor, and
// in WebAssembly with SIMD. SSE2 has no byte shuffle, so this kernel walks
// the line breaks, slashes and quotes of each block one by one, and where
// it strips comments into a stage it copies the runs of kept bytes.
#include "comment_removal_blocks.hpp"
#include "comment_strip.hpp"
#include "text_kernel_parts.hpp"

#include "cpu_features.hpp"

#if SCORE2CS_SSE2_KERNEL
#include <emmintrin.h>

namespace score2cs {
namespace {

constexpr std::size_t width = 16;

inline __m128i load(const unsigned char* in) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
}

struct sse2_vector {
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i asterisk = _mm_set1_epi8('*');

  // A bit for each of the bytes that is a line break or a slash.
  unsigned breaks_and_slashes(__m128i bytes) const {
    __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, line_feed), _mm_cmpeq_epi8(bytes, carriage_return)),
        _mm_cmpeq_epi8(bytes, slash));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  }
  // For find_comment_end: a bit for each of the 32 bytes at `in` that is a
  // line feed, or an asterisk followed by a slash (reading one more).
  std::uint32_t line_feeds(const unsigned char* in) const {
    return mask32(_mm_cmpeq_epi8(load(in), line_feed), _mm_cmpeq_epi8(load(in + width), line_feed));
  }
  std::uint32_t comment_closes(const unsigned char* in) const {
    auto closes = [this](const unsigned char* at) {
      return _mm_and_si128(_mm_cmpeq_epi8(load(at), asterisk), _mm_cmpeq_epi8(load(at + 1), slash));
    };
    return mask32(closes(in), closes(in + width));
  }
  static std::uint32_t mask32(__m128i low, __m128i high) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << width;
  }
  unsigned quotes(__m128i bytes) const {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
  }

  // Copies `count` bytes that hold no line break and no slash, double quotes
  // escaped, and returns how many it wrote: sixteen bytes a store where they
  // hold no quote; else each byte, after a backslash that is kept only for a
  // quote, with no branch on the bytes (SSE2 has no byte shuffle). Reads and
  // writes up to sixteen bytes past them.
  std::size_t copy_text(char* out, const unsigned char* in, std::size_t count) const {
    char* const start = out;
    for (std::size_t done = 0; done < count; done += width) {
      const __m128i bytes = load(in + done);
      const std::size_t window = count - done < width ? count - done : width;
      if ((quotes(bytes) & ((1u << window) - 1)) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        out += window;
        continue;
      }
      for (std::size_t i = 0; i < window; ++i) {
        const unsigned char byte = in[done + i];
        *out = '\\';
        out += byte == '"';
        *out++ = static_cast<char>(byte);
      }
    }
    return static_cast<std::size_t>(out - start);
  }
};

// Each run of bytes between line breaks and slashes is copied by one block
// store when it holds no quote, and by copy_text when it does. Near the end,
// what is left goes to the scalar kernel.
const unsigned char* convert_runs(const unsigned char* in, const unsigned char* end,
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
  const sse2_vector vector;
  auto copy_run = [&out, &vector](const unsigned char* from, std::size_t count, unsigned quotes) {
    if (quotes == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), load(from));
      out += count;
    } else {
      out += vector.copy_text(out, from, count);
    }
  };
  // The first bytes go one at a time: the text between two comments is
  // often shorter than a block, and costs less so.
  const unsigned char* lead = limit - in > 16 ? in + 16 : limit;
  in = convert_bytes(in, end, lead, out, state);
  if (in != lead) return stop(in);
  // Two blocks ahead, so that copy_text may read past any run in the block.
  while (in < limit && static_cast<std::size_t>(end - in) >= 2 * width) {
    const __m128i bytes = load(in);
    unsigned mask = vector.breaks_and_slashes(bytes);
    const unsigned quotes = vector.quotes(bytes);
    unsigned done = 0;  // bytes of the block converted so far
    while (mask != 0) {
      unsigned at = lowest_set_bit(mask);
      mask &= mask - 1;
      if (at > done) {
        if (!begin_text(in + done, out, state)) return stop(in + done);
        copy_run(in + done, at - done, quotes & ((1u << at) - (1u << done)));
      }
      const unsigned char* special = in + at;
      if (*special == '/') {
        if (special[1] == '/' || special[1] == '*' || !begin_text(special, out, state))
          return stop(special);
        *out++ = '/';
      } else {
        end_line(out, state);
      }
      done = at + 1;
    }
    if (done < width) {
      if (!begin_text(in + done, out, state)) return stop(in + done);
      copy_run(in + done, width - done, quotes >> done);
    }
    in += width;
  }
  return stop(convert_bytes(in, end, limit, out, state));
}

// For a conversion that skips comments silently: the comment rule's masks
// from four scans of 16 bytes, and the kept bytes copied run by run (a
// comment is one range, so a block's kept bytes are a few runs), sixteen
// bytes a load and a store. It reads only the 64 bytes of the block (and
// the one after, for the scan). It stores up to 32 bytes past the 64 of its
// output, which the stage has room for: the loop stages a block only while
// the stage has room for 128 bytes more.
struct sse2_strip {
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i asterisk = _mm_set1_epi8('*');

  // The masks of single bytes from the four scans, and the pairs from
  // them on 64 bits, the byte after the block supplying the last follower.
  comment_scan scan(const unsigned char* at) const {
    std::uint64_t slashes = 0, asterisks = 0, line_feeds = 0, breaks = 0;
    for (unsigned group = 0; group < 64; group += width) {
      const __m128i bytes = load(at + group);
      const __m128i feeds = _mm_cmpeq_epi8(bytes, line_feed);
      slashes |= mask(_mm_cmpeq_epi8(bytes, slash)) << group;
      asterisks |= mask(_mm_cmpeq_epi8(bytes, asterisk)) << group;
      line_feeds |= mask(feeds) << group;
      breaks |= mask(_mm_or_si128(feeds, _mm_cmpeq_epi8(bytes, carriage_return))) << group;
    }
    const std::uint64_t next_slashes = slashes >> 1 | std::uint64_t{at[64] == '/'} << 63;
    const std::uint64_t next_asterisks = asterisks >> 1 | std::uint64_t{at[64] == '*'} << 63;
    return {slashes & next_slashes, slashes & next_asterisks, asterisks & next_slashes, line_feeds,
            breaks};
  }

  static std::uint64_t mask(__m128i found) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
  }

  static void store(unsigned char* to, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
  }

  // The sixteen bytes at `at` + `shift` (shift below 16), from the last
  // sixteen of the block at `at` - 48 (zeros past the block): a byte
  // shift by a count in a register, from shifts of the two 64-bit halves.
  static __m128i tail_from(const unsigned char* at, unsigned shift) {
    __m128i bytes = load(at);
    if (shift >= 8) {
      bytes = _mm_srli_si128(bytes, 8);
      shift -= 8;
    }
    const __m128i low = _mm_srl_epi64(bytes, _mm_cvtsi32_si128(static_cast<int>(8 * shift)));
    const __m128i carried = _mm_sll_epi64(_mm_srli_si128(bytes, 8),
                                          _mm_cvtsi32_si128(static_cast<int>(64 - 8 * shift)));
    return _mm_or_si128(low, carried);
  }

  static std::size_t compress(unsigned char* to, const unsigned char* at, std::uint64_t kept) {
    unsigned char* const start = to;
    while (kept != 0) {
      const unsigned first = lowest_set_bit(kept);
      // Adding the run's lowest bit clears the run and sets the bit after
      // it, which is lost where the run ends the block.
      const std::uint64_t after = kept + (kept & (0 - kept));
      const unsigned last = after != 0 ? lowest_set_bit(after) : 64;
      kept &= after;
      const unsigned count = last - first;
      if (count >= width) {
        // Three stores of sixteen bytes, then one of the run's last sixteen
        // over them, with no branch on the run's length. A load that would
        // pass the block's end takes its last sixteen bytes instead: what it
        // stores lies past the run, or under the last store.
        for (unsigned done = 0; done < 3 * width; done += width) {
          const unsigned from = first + done < 64 - width ? first + done : 64 - width;
          store(to + done, load(at + from));
        }
        store(to + count - width, load(at + last - width));
      } else if (first <= 64 - width) {
        store(to, load(at + first));
      } else {
        store(to, tail_from(at + 64 - width, first - (64 - width)));
      }
      to += count;
    }
    return static_cast<std::size_t>(to - start);
  }
};

}  // namespace

const unsigned char* convert_text_sse2(const unsigned char* in, const unsigned char* end,
                                       const unsigned char* limit, char*& out, text_state& state) {
  auto convert = [](const unsigned char* from, const unsigned char* to, const unsigned char* stop,
                    char*& written, text_state& now) {
    const sse2_vector vector;
    auto find_end = [&vector](const unsigned char* at, const unsigned char* before) {
      return find_comment_end(vector, at, before);
    };
    return skipping_comments(convert_runs, from, to, stop, written, now, find_end);
  };
  return convert_stripping_comments<sse2_strip>(convert, in, end, limit, out, state);
}

// Its compress stores past the 64 bytes of its output: through a stage.
std::size_t remove_comments_sse2(comment_removal_state& state, unsigned char* bytes,
                                 std::size_t blocks) {
  return remove_comment_blocks<sse2_strip, true>(state, bytes, blocks);
}

comment_removal_steps removal_steps_sse2() {
  return removal_steps_on<sse2_strip, true>();
}

}  // namespace score2cs
#endif
