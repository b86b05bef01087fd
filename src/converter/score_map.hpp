// Where a score's converted text comes from, as the converter tells it: the
// pieces of text and the comments, with the questions that error messages
// and summaries ask of them and of the score's lines.
#ifndef SCORE2CS_SCORE_MAP_HPP
#define SCORE2CS_SCORE_MAP_HPP

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "score_converter.hpp"

namespace score2cs {

class score_map final : public score_listener {
 public:
  // The map of `score`, which it reads for its lines when first asked and so
  // must outlive it.
  explicit score_map(std::string_view score) : score_(score) {}

  void pieces(const piece_place* places, std::size_t count) override;
  void comments(const comment_place* places, std::size_t count) override;

  // The line that holds the score byte at `offset`.
  std::size_t line_of(std::size_t offset) const;
  // The line whose text the converted text's byte at `text_offset` is (the
  // first line for a text with no piece).
  std::size_t line_of_text(std::size_t text_offset) const;
  // The score offset that the converted text's byte at `text_offset` comes
  // from, in `text` (what the converter made): the piece's start, plus the
  // bytes since, less the backslash of each double quote escaped on the way.
  std::size_t offset_of_text(std::size_t text_offset, std::string_view text) const;
  // How many lines the score has: a last line break ends the last line
  // rather than starting one.
  std::size_t line_count() const;
  // The comments dropped, in order.
  const std::deque<comment_place>& comments() const { return comments_; }

 private:
  const std::vector<std::size_t>& line_starts() const;

  std::string_view score_;
  // Deques, which grow without moving what they hold: a large score's map
  // then costs no copies of itself.
  std::deque<piece_place> pieces_;
  std::deque<comment_place> comments_;
  // Where line 1, 2, ... start; found when first asked.
  mutable std::vector<std::size_t> line_starts_;
};

// Converts `score`, held in memory, into `text`, and maps it into `map`,
// which was made for the same score.
void convert_and_map(std::string_view score, std::string& text, score_map& map);

}  // namespace score2cs

#endif
