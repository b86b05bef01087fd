/*
 * Runs a whole score in memory through one score_converter, piece by piece, with a single buffer
 * reused for each piece's text. One caller gathers that text; the other ignores it and asks the
 * converter where it stands.
 */
#include "score_converter.hpp"

#include <algorithm>
#include <memory>

namespace score2cs {

namespace {

// Converts `score` in pieces of at most `piece_size` bytes (0: 64 KiB), each
// piece's text handed to `take(bytes, end)`, then the end's.
template <class Take>
void convert_pieces(std::string_view score, std::size_t piece_size, score_converter& converter,
                    Take&& take) {
  constexpr std::size_t largest_piece = std::size_t{1} << 16;
  // No larger than the score, so that a short one gets a small buffer, and at least 1 for an empty
  // one, which skips the loop and gets the end's text alone.
  const std::size_t piece = std::min(piece_size != 0 ? piece_size : largest_piece,
                                     std::max<std::size_t>(score.size(), 1));
  std::unique_ptr<char[]> room(new char[text_room(piece)]);
  const auto* bytes = reinterpret_cast<const unsigned char*>(score.data());
  for (std::size_t at = 0; at < score.size(); at += piece) {
    const std::size_t count = std::min(piece, score.size() - at);
    // The next piece overwrites `room`, so `take` must use the text before it returns.
    take(room.get(), converter.convert(bytes + at, count, room.get()));
  }
  take(room.get(), converter.finish(room.get()));
}

}  // namespace

std::string convert_score(std::string_view score, std::size_t piece_size, text_kernel kernel) {
  std::string text;
  text.reserve(score.size() + score.size() / 8 + grammar::most_text_at_end);
  score_converter converter(kernel);
  convert_pieces(score, piece_size, converter,
                 [&text](const char* begin, const char* end) { text.append(begin, end); });
  return text;
}

bool ends_in_comment(std::string_view score) {
  score_converter converter;
  bool in_comment = false;
  convert_pieces(score, 0, converter,
                 [&](const char*, const char*) { in_comment = converter.in_comment(); });
  return in_comment;
}

}  // namespace score2cs
