// The score converter: score bytes in, the body of a C# string expression
// out, one block at a time in the order they come. It writes one C# string
// literal per line, joined by " +" and a line feed, from the first literal's
// text (its opening double quote belongs to the declaration) to the last
// literal's closing double quote; comments and blank lines are dropped and
// escaped bytes given their prefix; every other byte is copied as it is.
#ifndef SCORE2CS_SCORE_CONVERTER_HPP
#define SCORE2CS_SCORE_CONVERTER_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include "score_machine.hpp"
#include "text_kernels.hpp"

namespace score2cs {

class score_converter {
 public:
  // With the given kernel (null: the fastest this processor runs); with
  // `joined`, the lines' literals are one (machine_state::joined): the
  // value's text, with no separators to read past.
  explicit score_converter(text_kernel kernel = nullptr, bool joined = false)
      : kernel_(kernel != nullptr ? kernel : best_text_kernel().run) {
    state_.joined = joined;
  }

  // Converts the score's next `count` bytes to `out`, which has
  // text_room(count) bytes; returns the end of the text written.
  char* convert(const unsigned char* bytes, std::size_t count, char* out) {
    return kernel_(state_, bytes, bytes + count, out);
  }
  // At the score's end: closes the last literal, in text_room(0) bytes.
  char* finish(char* out) { return finish_machine(state_, out); }
  // Whether the bytes so far end inside a comment.
  bool in_comment() const { return state_.in_comment(); }
  bool in_block_comment() const { return state_.in_block_comment(); }

 private:
  machine_state state_;
  text_kernel kernel_;
};

// The conversion of a score held in memory, `piece_size` bytes at a time (0:
// in pieces of a size that keeps the room for their text small), with the
// given kernel (null: the fastest this processor runs).
std::string convert_score(std::string_view score, std::size_t piece_size = 0,
                          text_kernel kernel = nullptr);

// Whether `score` ends inside a comment, which then takes the rest of it.
bool ends_in_comment(std::string_view score);

}  // namespace score2cs

#endif
