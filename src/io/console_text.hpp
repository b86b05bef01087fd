// Text between a console's UTF-16 characters and the UTF-8 bytes that the
// converter takes and gives, one unit or byte at a time, so that a character
// may be split between two reads or two pieces of output.
#ifndef SCORE2CS_CONSOLE_TEXT_HPP
#define SCORE2CS_CONSOLE_TEXT_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include "utf8.hpp"

namespace score2cs {

// What the keyboard gives, in UTF-16, as UTF-8 for the converter. A lone
// surrogate becomes U+FFFD. A CTRL-Z (U+001A) ends the score where it stands:
// what comes before it is kept, the rest of its line is dropped, and so is all
// after that line.
class console_input_decoder {
 public:
  // The most bytes that decode() and finish() write for one unit.
  static constexpr std::size_t max_bytes_per_unit = 6;

  // Takes the next unit and writes the bytes it completes to `out`; returns
  // how many.
  std::size_t decode(char16_t unit, unsigned char* out);
  // The same for `count` units in a row.
  std::size_t decode(const char16_t* units, std::size_t count, unsigned char* out);
  // At the end of the input: a high surrogate still waiting for its pair.
  std::size_t finish(unsigned char* out);

  // A CTRL-Z has ended the score.
  bool score_ended() const { return state_ != state::reading; }
  // ...and the line it stands on has been read to its end, so another read
  // of the console waits for a fresh line.
  bool line_finished() const { return state_ == state::line_dropped; }

 private:
  enum class state { reading, dropping_line, line_dropped };
  state state_ = state::reading;
  char16_t high_surrogate_ = 0;  // 0: none waiting
};

// Text for the clipboard, where lines end in CR LF: `text` with each LF
// made CR LF. from_utf8() decodes UTF-8 bytes first, and returns false for
// bytes that are not UTF-8 (they are then decoded by a code page instead).
std::u16string with_crlf_line_ends(std::u16string_view text);
bool clipboard_text_from_utf8(std::string_view bytes, std::u16string& text);

}  // namespace score2cs

#endif
