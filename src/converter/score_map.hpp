// Where a score's converted text comes from, as the converter tells it: the
// pieces of text and the comments, with the questions that error messages
// and summaries ask of them and of the score's lines.
#ifndef SCORE2CS_SCORE_MAP_HPP
#define SCORE2CS_SCORE_MAP_HPP

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "score_converter.hpp"

namespace score2cs {

// What a map holds of one kind, in order: in chunks of 4096, which grow
// without moving what they hold and cost an allocation a chunk, so that a
// large score's map costs no copies of itself.
template <class Place>
class places {
 public:
  void append(const Place* from, std::size_t count) {
    while (count != 0) {
      const std::size_t in_chunk = size_ % chunk;
      if (in_chunk == 0) chunks_.push_back(std::make_unique<Place[]>(chunk));
      const std::size_t taken = count < chunk - in_chunk ? count : chunk - in_chunk;
      std::copy(from, from + taken, chunks_.back().get() + in_chunk);
      from += taken;
      count -= taken;
      size_ += taken;
    }
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Place& operator[](std::size_t index) const { return chunks_[index / chunk][index % chunk]; }
  const Place& back() const { return (*this)[size_ - 1]; }
  const Place& front() const { return (*this)[0]; }

 private:
  static constexpr std::size_t chunk = 4096;
  std::vector<std::unique_ptr<Place[]>> chunks_;
  std::size_t size_ = 0;
};

class score_map final : public score_listener {
 public:
  // The map of `score`, which it reads for its lines when asked, and so must
  // outlive it.
  explicit score_map(std::string_view score) : score_(score) {}

  void pieces(const piece_place* places, std::size_t count) override;
  void comments(const comment_place* places, std::size_t count) override;

  // The line that holds the score byte at `offset`, read from the score up
  // to it: a question for an error or a summary, not for every byte.
  std::size_t line_of(std::size_t offset) const;
  // The line whose text the converted text's byte at `text_offset` is (the
  // first line for a text with no piece).
  std::size_t line_of_text(std::size_t text_offset) const;
  // The score offset that the converted text's byte at `text_offset` comes
  // from, in `text` (what the converter made): the piece's start, plus the
  // bytes since, less the backslash of each double quote escaped on the way.
  std::size_t offset_of_text(std::size_t text_offset, std::string_view text) const;
  // How many lines the score has, read from the whole of it: a last line
  // break ends the last line rather than starting one.
  std::size_t line_count() const;
  // The comments dropped, in order.
  const places<comment_place>& comments() const { return comments_; }

 private:
  std::string_view score_;
  places<piece_place> pieces_;
  places<comment_place> comments_;
};

// Converts `score`, held in memory, into `text`, and maps it into `map`,
// which was made for the same score.
void convert_and_map(std::string_view score, std::string& text, score_map& map);

}  // namespace score2cs

#endif
