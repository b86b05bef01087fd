#include "utf8.hpp"

#include <cstdint>
#include <cstring>

#include "utf16.hpp"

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
  return to_utf16(code_point_, units);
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

std::size_t ascii_words(const char* bytes, std::size_t count) {
  std::size_t i = 0;
  for (std::uint64_t word = 0; i + 8 <= count; i += 8) {
    std::memcpy(&word, bytes + i, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  return i;
}

bool utf8_validator::take(const char* bytes, std::size_t count, utf8_scan scan) {
  const auto* const in = reinterpret_cast<const unsigned char*>(bytes);
  char16_t units[2];
  std::size_t i = 0;
  while (i < count && !failed_) {
    // Between characters, the scan goes first, then ASCII eight bytes at a
    // time, and a whole character at once; the decoder takes the rest a
    // byte at a time.
    if (decoder_.between_characters()) {
      if (scan != nullptr && (i += scan(in + i, count - i)) == count) break;
      std::uint64_t word;
      if (i + 8 <= count && (std::memcpy(&word, in + i, 8), (word & 0x8080808080808080u) == 0)) {
        i += 8;
        continue;
      }
      if (const std::size_t length = utf8_character_length(in + i, count - i)) {
        i += length;
        continue;
      }
    }
    failed_ = decoder_.decode(in[i++], units) == utf8_decoder::invalid;
  }
  return !failed_;
}

void append_utf8(std::string& text, char32_t code_point) {
  unsigned char bytes[4];
  text.append(reinterpret_cast<const char*>(bytes), encode_utf8(code_point, bytes));
}

}  // namespace score2cs
