// Where a score's converted text comes from, as the converter tells it: the
// score's lines, the pieces of text and the comments, with the questions that
// error messages and summaries ask of them.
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
  struct comment_place {
    comment_kind what;
    std::size_t offset;
    std::size_t line;
  };

  void line(std::size_t number, std::size_t offset) override;
  void piece(std::size_t text_offset, std::size_t offset, std::size_t number) override;
  void comment(comment_kind what, std::size_t offset, std::size_t number) override;

  // The line that holds the score byte at `offset`.
  std::size_t line_of(std::size_t offset) const;
  // The line whose text the converted text's byte at `text_offset` is (the
  // first line for a text with no piece).
  std::size_t line_of_text(std::size_t text_offset) const;
  // The score offset that the converted text's byte at `text_offset` comes
  // from, in `text` (what the converter made): the piece's start, plus the
  // bytes since, less the backslash of each double quote escaped on the way.
  std::size_t offset_of_text(std::size_t text_offset, std::string_view text) const;
  // How many lines a score of `size` bytes has: a last line break ends the
  // last line rather than starting one.
  std::size_t line_count(std::size_t size) const;
  // The first line that holds `limit` bytes or more before its line break
  // (a CR before a line feed counted as a byte of the line), in a score of
  // `size` bytes; 0 when none does.
  std::size_t first_line_of_length(std::size_t limit, std::size_t size) const;
  const std::vector<comment_place>& comments() const { return comments_; }

 private:
  struct text_piece {
    std::size_t text_offset;
    std::size_t offset;
    std::size_t line;
  };
  // Deques, which grow without moving what they hold: a large score's map
  // then costs no copies of itself.
  std::deque<std::size_t> line_starts_;  // of line 1, 2, ...
  std::deque<text_piece> pieces_;
  std::vector<comment_place> comments_;
};

// Converts `score`, held in memory, into `text`, and maps it.
void convert_and_map(std::string_view score, std::string& text, score_map& map);

}  // namespace score2cs

#endif
