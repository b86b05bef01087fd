// The NEON kernel: sixteen bytes at a time, quotes escaped by a table
// lookup (NEON's byte shuffle), on every 64-bit Arm processor.
#include "text_kernel_parts.hpp"

#if defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>

namespace score2cs {
namespace {

// NEON has no byte mask: narrowing each 16-bit lane by 4 bits leaves four
// bits a byte in one 64-bit word.
inline std::uint64_t nibble_mask(uint8x16_t found) {
  uint8x8_t narrowed = vshrn_n_u16(vreinterpretq_u16_u8(found), 4);
  return vget_lane_u64(vreinterpret_u64_u8(narrowed), 0);
}

struct neon_vector {
  static constexpr std::size_t width = 16;
  static constexpr unsigned bits_per_byte = 4;
  const uint8x16_t line_feed = vdupq_n_u8('\n');
  const uint8x16_t carriage_return = vdupq_n_u8('\r');
  const uint8x16_t slash = vdupq_n_u8('/');
  const uint8x16_t quote = vdupq_n_u8('"');
  const uint8x16_t backslash = vdupq_n_u8('\\');
  const uint8x16_t high_bit = vdupq_n_u8(0x80);
  // Each byte's bit in its half of a sixteen-byte mask.
  const uint8x16_t bit_weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

  block_masks masks(const unsigned char* in) const {
    uint8x16_t bytes = vld1q_u8(in);
    return {
        nibble_mask(vorrq_u8(vorrq_u8(vceqq_u8(bytes, line_feed), vceqq_u8(bytes, carriage_return)),
                             vceqq_u8(bytes, slash))),
        nibble_mask(vceqq_u8(bytes, quote))};
  }
  static void copy(char* out, const unsigned char* in) {
    vst1q_u8(reinterpret_cast<unsigned char*>(out), vld1q_u8(in));
  }

  // The steps of copy_text_by_shuffle, on sixteen bytes.
  static uint8x16_t load16(const unsigned char* in) { return vld1q_u8(in); }
  static void store16(char* out, uint8x16_t bytes) {
    vst1q_u8(reinterpret_cast<unsigned char*>(out), bytes);
  }
  unsigned quotes16(uint8x16_t bytes) const {
    uint8x16_t weighted = vandq_u8(vceqq_u8(bytes, quote), bit_weights);
    return vaddv_u8(vget_low_u8(weighted)) | (unsigned{vaddv_u8(vget_high_u8(weighted))} << 8);
  }
  uint8x16_t escape8(uint8x16_t bytes, unsigned pattern) const {
    uint8x16_t control = vld1q_u8(quote_shuffles.control[pattern]);
    return vbslq_u8(vcgeq_u8(control, high_bit), backslash, vqtbl1q_u8(bytes, control));
  }
  std::size_t copy_text(char* out, const unsigned char* in, std::size_t count) const {
    return copy_text_by_shuffle(*this, out, in, count);
  }
};

}  // namespace

const unsigned char* convert_text_neon(const unsigned char* in, const unsigned char* end,
                                       const unsigned char* limit, char*& out, text_state& state) {
  return convert_text_blocks<neon_vector>(in, end, limit, out, state);
}

}  // namespace score2cs
#endif
