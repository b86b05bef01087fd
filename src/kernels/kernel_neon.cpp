// The NEON kernel: every 64-bit Arm has it. 16 bytes a vector, escaped bytes
// given their prefix eight at a time by a table lookup.
#include "cpu_features.hpp"

#if SCORE2CS_NEON_KERNEL
#include <arm_neon.h>

#include <cstdint>

#include "block_scans.hpp"

namespace score2cs {
namespace {

struct neon {
  using vector = uint8x16_t;
  static constexpr std::size_t width = 16;
  static constexpr bool shuffles = true;
  static constexpr bool checks_utf8 = true;

  static vector load(const unsigned char* in) { return vld1q_u8(in); }
  static void store(char* out, vector bytes) {
    vst1q_u8(reinterpret_cast<unsigned char*>(out), bytes);
  }
  static vector splat(unsigned char byte) { return vdupq_n_u8(byte); }
  static vector equal(vector a, vector b) { return vceqq_u8(a, b); }
  static vector greater(vector a, vector b) {
    return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b));
  }
  static vector either(vector a, vector b) { return vorrq_u8(a, b); }
  // Each byte's bit kept, then pairs added up to one 64-bit mask.
  static std::uint64_t bits(const vector (&found)[4]) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t sum0 = vpaddq_u8(vandq_u8(found[0], weights), vandq_u8(found[1], weights));
    const uint8x16_t sum1 = vpaddq_u8(vandq_u8(found[2], weights), vandq_u8(found[3], weights));
    sum0 = vpaddq_u8(sum0, sum1);
    sum0 = vpaddq_u8(sum0, sum0);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sum0), 0);
  }
  // Whether any of the 64 bytes at `in` is not where UTF-8 has it, read
  // with the three bytes before them (utf8_fault_tables).
  static bool utf8_faults(const unsigned char* in) {
    const uint8x16_t first_high =
        vld1q_u8(reinterpret_cast<const unsigned char*>(utf8_fault_tables.first_high));
    const uint8x16_t first_low =
        vld1q_u8(reinterpret_cast<const unsigned char*>(utf8_fault_tables.first_low));
    const uint8x16_t second_high =
        vld1q_u8(reinterpret_cast<const unsigned char*>(utf8_fault_tables.second_high));
    uint8x16_t faults = vdupq_n_u8(0);
    for (std::size_t i = 0; i < 64; i += 16) {
      const uint8x16_t input = load(in + i), before = load(in + i - 1);
      const uint8x16_t by_tables =
          vandq_u8(vandq_u8(vqtbl1q_u8(first_high, vshrq_n_u8(before, 4)),
                            vqtbl1q_u8(first_low, vandq_u8(before, vdupq_n_u8(0x0F)))),
                   vqtbl1q_u8(second_high, vshrq_n_u8(input, 4)));
      // The third or fourth byte of a character: its high bit set.
      const uint8x16_t later = vorrq_u8(vqsubq_u8(load(in + i - 2), vdupq_n_u8(0x60)),
                                        vqsubq_u8(load(in + i - 3), vdupq_n_u8(0x70)));
      faults = vorrq_u8(faults, veorq_u8(vandq_u8(later, vdupq_n_u8(0x80)), by_tables));
    }
    return vmaxvq_u8(faults) != 0;
  }
  static void escape8(char* out, const unsigned char* in, unsigned pattern) {
    const uint8x16_t source =
        vcombine_u8(vld1_u8(in), vdup_n_u8(static_cast<unsigned char>(grammar::escape_prefix)));
    const uint8x16_t control = vld1q_u8(escape_shuffles.control[pattern]);
    vst1q_u8(reinterpret_cast<unsigned char*>(out), vqtbl1q_u8(source, control));
  }
};

}  // namespace

char* convert_text_neon(machine_state& state, const unsigned char* in, const unsigned char* end,
                        char* out) {
  return convert_blocks<neon>(state, in, end, out);
}

std::size_t whole_utf8_neon(const unsigned char* bytes, std::size_t count) {
  return whole_utf8_characters<neon>(bytes, count);
}

void copy_literals_neon(literal_copy& copy) {
  copy_literal_text<neon>(copy);
}

}  // namespace score2cs
#endif
