// The NEON kernel: thirty-two bytes a scan, converted eight at a time by a
// table lookup (NEON's byte shuffle), on every 64-bit Arm processor.
#include "comment_removal_blocks.hpp"
#include "comment_strip.hpp"
#include "cpu_features.hpp"
#include "text_kernel_parts.hpp"

#if SCORE2CS_NEON_KERNEL
#include <arm_neon.h>

namespace score2cs {
namespace {

// The operations that convert_text_blocks is instantiated with. The member names are an interface
// shared with avx2_vector, so renaming one here breaks the template's use of it.
struct neon_vector {
  const uint8x16_t line_feed = vdupq_n_u8('\n');
  const uint8x16_t carriage_return = vdupq_n_u8('\r');
  const uint8x16_t slash = vdupq_n_u8('/');
  const uint8x16_t asterisk = vdupq_n_u8('*');
  const uint8x16_t quote = vdupq_n_u8('"');
  // Eight bytes wide, since it fills just the upper half of the lookup table in escape8.
  const uint8x8_t backslash = vdup_n_u8('\\');
  // Each byte's bit in its eighth of a 32-bit mask.
  const uint8x16_t bit_weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

  // NEON has no byte mask: the weighted bytes of 32 found flags, added in
  // pairs three times, leave one bit a byte in 32 bits.
  std::uint32_t byte_mask(uint8x16_t low, uint8x16_t high) const {
    // Flags must be 0xFF or 0, so that the AND leaves a byte's weight or nothing. Eight different
    // weights add up to 255 at most, so no sum carries. A match at byte 19 is byte 3 of `high`,
    // weight 8; it ends in the third byte of the result, as bit 19.
    uint8x16_t sums = vpaddq_u8(vandq_u8(low, bit_weights), vandq_u8(high, bit_weights));
    sums = vpaddq_u8(sums, sums);
    sums = vpaddq_u8(sums, sums);
    return vgetq_lane_u32(vreinterpretq_u32_u8(sums), 0);
  }
  uint8x16_t breaks(uint8x16_t bytes) const {
    return vorrq_u8(vceqq_u8(bytes, line_feed), vceqq_u8(bytes, carriage_return));
  }
  uint8x16_t opens(uint8x16_t bytes, uint8x16_t next) const {
    return vandq_u8(vceqq_u8(bytes, slash),
                    vorrq_u8(vceqq_u8(next, slash), vceqq_u8(next, asterisk)));
  }

  // Reads 33 bytes, not 32: a slash in the last place needs its follower to tell whether it opens
  // a comment.
  block_scan scan(const unsigned char* in) const {
    uint8x16_t low = vld1q_u8(in), high = vld1q_u8(in + 16);
    uint8x16_t low_next = vld1q_u8(in + 1), high_next = vld1q_u8(in + 17);
    return {byte_mask(breaks(low), breaks(high)),
            byte_mask(vceqq_u8(low, quote), vceqq_u8(high, quote)),
            byte_mask(opens(low, low_next), opens(high, high_next))};
  }
  // Table indexes 0 to 7 pick an input byte and 8 to 15 a backslash. The result is always sixteen
  // bytes, just enough for eight quotes that each gain a backslash.
  uint8x16_t escape8(const unsigned char* in, unsigned pattern) const {
    return vqtbl1q_u8(vcombine_u8(vld1_u8(in), backslash),
                      vld1q_u8(quote_shuffles.control[pattern]));
  }
  // Line feeds alone: a carriage return, which breaks() flags too, gives no bit here.
  std::uint32_t line_feeds(const unsigned char* in) const {
    return byte_mask(vceqq_u8(vld1q_u8(in), line_feed), vceqq_u8(vld1q_u8(in + 16), line_feed));
  }
  // The bit marks the asterisk, so the comment ends two bytes after the start of the pair. Reads
  // 33 bytes, as scan does.
  std::uint32_t comment_closes(const unsigned char* in) const {
    auto closes = [this](const unsigned char* at) {
      return vandq_u8(vceqq_u8(vld1q_u8(at), asterisk), vceqq_u8(vld1q_u8(at + 1), slash));
    };
    return byte_mask(closes(in), closes(in + 16));
  }
  static uint8x16_t load16(const unsigned char* in) { return vld1q_u8(in); }
  static void store16(char* out, uint8x16_t bytes) {
    vst1q_u8(reinterpret_cast<unsigned char*>(out), bytes);
  }
  static void copy32(char* out, const void* in) {
    vst1q_u8_x2(reinterpret_cast<unsigned char*>(out),
                vld1q_u8_x2(static_cast<const unsigned char*>(in)));
  }
};

// For a conversion that skips comments silently: the comment rule's masks
// of 64 bytes, 32 at a time, and the kept bytes packed eight at a time by a
// table lookup.
struct neon_strip {
  const neon_vector vector;

  comment_scan scan(const unsigned char* at) const {
    return joined_scans(scan32(at), scan32(at + 32));
  }

  // The masks of 32 bytes, in the low half of each.
  comment_scan scan32(const unsigned char* at) const {
    uint8x16_t bytes[2] = {vld1q_u8(at), vld1q_u8(at + 16)};
    uint8x16_t next[2] = {vld1q_u8(at + 1), vld1q_u8(at + 17)};
    uint8x16_t line_opens[2], block_opens[2], closes[2], line_feeds[2], breaks[2];
    for (int half = 0; half < 2; ++half) {
      const uint8x16_t slashes = vceqq_u8(bytes[half], vector.slash);
      const uint8x16_t next_slashes = vceqq_u8(next[half], vector.slash);
      line_opens[half] = vandq_u8(slashes, next_slashes);
      block_opens[half] = vandq_u8(slashes, vceqq_u8(next[half], vector.asterisk));
      closes[half] = vandq_u8(vceqq_u8(bytes[half], vector.asterisk), next_slashes);
      line_feeds[half] = vceqq_u8(bytes[half], vector.line_feed);
      breaks[half] = vector.breaks(bytes[half]);
    }
    // Filled by position, in the order that avx2_strip and sse2_strip use too: line opens, block
    // opens, closes, line feeds, breaks.
    return {vector.byte_mask(line_opens[0], line_opens[1]),
            vector.byte_mask(block_opens[0], block_opens[1]),
            vector.byte_mask(closes[0], closes[1]), vector.byte_mask(line_feeds[0], line_feeds[1]),
            vector.byte_mask(breaks[0], breaks[1])};
  }

  static std::size_t compress(unsigned char* to, const unsigned char* at, std::uint64_t kept) {
    unsigned char* const start = to;
    // Each store writes eight bytes but `to` advances by the kept count, so the next group
    // overwrites the surplus: pattern 00000101 keeps bytes 0 and 2 and advances by two. `to` never
    // gets ahead of the group's offset, so stores stay within 64 bytes of output and, with `to`
    // starting at or before `at`, reach no byte still to be loaded.
    for (unsigned group = 0; group < 64; group += 8) {
      const auto pattern = static_cast<unsigned>(kept >> group) & 0xFF;
      vst1_u8(to, vtbl1_u8(vld1_u8(at + group), vld1_u8(keep_shuffles.control[pattern])));
      to += count_set_bits(pattern);
    }
    return static_cast<std::size_t>(to - start);
  }
};

}  // namespace

const unsigned char* convert_text_neon(const unsigned char* in, const unsigned char* end,
                                       const unsigned char* limit, char*& out, text_state& state) {
  auto convert = [](const unsigned char* from, const unsigned char* to, const unsigned char* stop,
                    char*& written, text_state& now) {
    return skipping_comments(convert_text_blocks<neon_vector>, from, to, stop, written, now);
  };
  return convert_stripping_comments<neon_strip>(convert, in, end, limit, out, state);
}

std::size_t remove_comments_neon(comment_removal_state& state, unsigned char* bytes,
                                 std::size_t blocks) {
  // False means no stage in between: compress stores nothing past its 64 bytes of output, so it
  // can work in place. A compress with wider stores would need true here and in
  // removal_steps_neon, as the SSE2 one has.
  return remove_comment_blocks<neon_strip, false>(state, bytes, blocks);
}

comment_removal_steps removal_steps_neon() {
  return removal_steps_on<neon_strip, false>();
}

}  // namespace score2cs
#endif
