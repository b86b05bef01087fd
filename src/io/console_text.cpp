/*
 * Turns console UTF-16 into UTF-8, and UTF-8 bytes into clipboard UTF-16. The decoder carries a
 * waiting high surrogate and its state between calls, so units must come in order, with finish()
 * after the last. The clipboard path decodes everything before it adds carriage returns, and sets
 * the caller's string only on success.
 */
#include "console_text.hpp"

#include "utf16.hpp"
#include "utf8.hpp"

namespace score2cs {
namespace {

constexpr char16_t ctrl_z = 0x1A;
constexpr char32_t replacement_character = 0xFFFD;

}  // namespace

std::size_t console_input_decoder::decode(char16_t unit, unsigned char* out) {
  // After a CTRL-Z no unit yields bytes; the first LF only marks its line as read.
  if (state_ != state::reading) {
    if (unit == u'\n') state_ = state::line_dropped;
    return 0;
  }
  std::size_t size = 0;
  if (high_surrogate_ != 0) {
    if (is_low_surrogate(unit)) {
      const char32_t code_point = code_point_of_pair(high_surrogate_, unit);
      high_surrogate_ = 0;
      return encode_utf8(code_point, out);
    }
    // finish() clears the waiting surrogate, and the new unit is still handled below: D83D then
    // 'A' gives EF BF BD 41.
    size = finish(out);  // a high surrogate with no pair
  }
  if (unit == ctrl_z) {
    state_ = state::dropping_line;
  } else if (is_high_surrogate(unit)) {
    high_surrogate_ = unit;
  } else if (is_low_surrogate(unit)) {
    size += encode_utf8(replacement_character, out + size);
  } else {
    size += encode_utf8(unit, out + size);
  }
  return size;
}

std::size_t console_input_decoder::decode(const char16_t* units, std::size_t count,
                                          unsigned char* out) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i)
    size += decode(units[i], out + size);
  return size;
}

std::size_t console_input_decoder::finish(unsigned char* out) {
  if (high_surrogate_ == 0) return 0;
  high_surrogate_ = 0;
  return encode_utf8(replacement_character, out);
}

std::u16string with_crlf_line_ends(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size() + text.size() / 16);
  for (char16_t unit : text) {
    if (unit == u'\n') result += u'\r';
    result += unit;
  }
  return result;
}

bool clipboard_text_from_utf8(std::string_view bytes, std::u16string& text) {
  utf8_decoder decoder;
  std::u16string units;
  // Enough for valid UTF-8: four bytes make two units, shorter sequences one.
  units.reserve(bytes.size());
  for (char byte : bytes) {
    char16_t decoded[2];
    int count = decoder.decode(static_cast<unsigned char>(byte), decoded);
    if (count == utf8_decoder::invalid) return false;
    units.append(decoded, static_cast<std::size_t>(count));
  }
  // Input cut inside a character fails here, though no byte was invalid.
  if (!decoder.between_characters()) return false;
  text = with_crlf_line_ends(units);
  return true;
}

}  // namespace score2cs
