#include "utf8.hpp"

namespace score2cs {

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

void append_utf8(std::string& text, char32_t code_point) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
    return;
  }
  int continuation = code_point < 0x800 ? 1 : code_point < 0x10000 ? 2 : 3;
  static constexpr unsigned char leads[] = {0, 0xC0, 0xE0, 0xF0};
  text += static_cast<char>(leads[continuation] | (code_point >> (6 * continuation)));
  for (int shift = 6 * (continuation - 1); shift >= 0; shift -= 6)
    text += static_cast<char>(0x80 | ((code_point >> shift) & 0x3F));
}

}  // namespace score2cs
