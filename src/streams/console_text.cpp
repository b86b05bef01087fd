#include "console_text.hpp"

namespace score2cs {
namespace {

constexpr char16_t ctrl_z = 0x1A;
constexpr char32_t replacement_character = 0xFFFD;

bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::size_t encode_utf8(char32_t code_point, unsigned char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<unsigned char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  return 4;
}

}  // namespace

std::size_t console_input_decoder::decode(char16_t unit, unsigned char* out) {
  if (state_ != state::reading) {
    if (unit == u'\n') state_ = state::line_dropped;
    return 0;
  }
  std::size_t size = 0;
  if (high_surrogate_ != 0) {
    if (is_low_surrogate(unit)) {
      char32_t code_point =
          0x10000 + ((char32_t{high_surrogate_} - 0xD800) << 10) + (char32_t{unit} - 0xDC00);
      high_surrogate_ = 0;
      return encode_utf8(code_point, out);
    }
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

int utf8_decoder::decode(unsigned char byte, char16_t units[2]) {
  if (needed_ == 0) {
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (byte < 0x80) {  // ASCII
      units[0] = byte;
      return 1;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {  // two bytes; C0 and C1 would be overlong
      code_point_ = byte & 0x1F;
      needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {  // three bytes
      code_point_ = byte & 0x0F;
      needed_ = 2;
      if (byte == 0xE0) lowest_ = 0xA0;         // not overlong
      if (byte == 0xED) highest_ = 0x9F;        // not a surrogate
    } else if (byte >= 0xF0 && byte <= 0xF4) {  // four bytes
      code_point_ = byte & 0x07;
      needed_ = 3;
      if (byte == 0xF0) lowest_ = 0x90;   // not overlong
      if (byte == 0xF4) highest_ = 0x8F;  // not above U+10FFFF
    } else {
      return invalid;
    }
    return 0;
  }
  if (byte < lowest_ || byte > highest_) {
    needed_ = 0;
    return invalid;
  }
  lowest_ = 0x80;
  highest_ = 0xBF;
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--needed_ != 0) return 0;
  if (code_point_ < 0x10000) {
    units[0] = static_cast<char16_t>(code_point_);
    return 1;
  }
  char32_t offset = code_point_ - 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
  return 2;
}

bool utf8_validator::take(const char* bytes, std::size_t count) {
  char16_t units[2];
  for (std::size_t i = 0; i < count && !failed_; ++i)
    failed_ = decoder_.decode(static_cast<unsigned char>(bytes[i]), units) == utf8_decoder::invalid;
  return !failed_;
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
  units.reserve(bytes.size());
  for (char byte : bytes) {
    char16_t decoded[2];
    int count = decoder.decode(static_cast<unsigned char>(byte), decoded);
    if (count == utf8_decoder::invalid) return false;
    units.append(decoded, static_cast<std::size_t>(count));
  }
  if (!decoder.between_characters()) return false;
  text = with_crlf_line_ends(units);
  return true;
}

}  // namespace score2cs
