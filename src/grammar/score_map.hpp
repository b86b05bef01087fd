// Where a score's converted text comes from, as the scalar machine tells it:
// the pieces of text and the comments, with the questions that error
// messages and summaries ask of them and of the score's lines.
#ifndef SCORE2CS_SCORE_MAP_HPP
#define SCORE2CS_SCORE_MAP_HPP

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "score_machine.hpp"

namespace score2cs {

class score_map {
 public:
  // The map of `score`, which it reads for its lines when asked, and so must
  // outlive it. A map that keeps no pieces (`keeps_pieces` false) answers
  // all but line_of_text and offset_of_text, in less memory: a score of
  // short lines has a piece every few bytes.
  explicit score_map(std::string_view score, bool keeps_pieces = true)
      : score_(score), keeps_pieces_(keeps_pieces) {}

  // The line that holds the score byte at `offset`, read from the score up
  // to it: a question for an error or a summary, not for every byte.
  std::size_t line_of(std::size_t offset) const;
  // The line whose text the converted text's byte at `text_offset` is (the
  // first line for a text with no piece).
  std::size_t line_of_text(std::size_t text_offset) const;
  // The score offset that the converted text's byte at `text_offset` comes
  // from: the piece's first byte, and on through the score bytes whose text
  // comes before it.
  std::size_t offset_of_text(std::size_t text_offset) const;
  // How many lines the score has, read from the whole of it: a last line
  // break ends the last line rather than starting one.
  std::size_t line_count() const;
  // The comments dropped, in order.
  const std::vector<comment_place>& comments() const { return comments_; }
  // Whether the score ends inside a comment.
  bool ends_in_comment() const { return ends_in_comment_; }

 private:
  friend std::string convert_and_map(std::string_view score, score_map& map);
  std::size_t piece_of(std::size_t text_offset) const;

  std::string_view score_;
  bool keeps_pieces_;
  bool ends_in_comment_ = false;
  std::vector<piece_place> pieces_;
  std::vector<comment_place> comments_;
};

// Converts `score`, held in memory, and maps it into `map`, which was made
// for the same score; returns the text.
std::string convert_and_map(std::string_view score, score_map& map);

}  // namespace score2cs

#endif
