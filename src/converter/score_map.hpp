// Where a score's converted text comes from, as the converter tells it: the
// pieces of text and the comments, with the questions that error messages
// and summaries ask of them and of the score's lines.
#ifndef SCORE2CS_SCORE_MAP_HPP
#define SCORE2CS_SCORE_MAP_HPP

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "score_converter.hpp"

namespace score2cs {

// What a map holds of one kind, in order: the converter's batches as it
// handed them over, never copied or moved, so that a large score's map
// costs no copies of itself.
template <class Place>
class places {
 public:
  void append(score_listener::batch<Place> batch) {
    size_ += batch.count;
    ends_.push_back(size_);
    batches_.push_back(std::move(batch));
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Place& operator[](std::size_t index) const {
    // The first batch that ends after the place.
    const std::size_t in = static_cast<std::size_t>(
        std::upper_bound(ends_.begin(), ends_.end(), index) - ends_.begin());
    return batches_[in].places[index - (in == 0 ? 0 : ends_[in - 1])];
  }
  const Place& back() const { return (*this)[size_ - 1]; }
  const Place& front() const { return (*this)[0]; }

 private:
  std::vector<score_listener::batch<Place>> batches_;
  std::vector<std::size_t> ends_;  // how many places the batches hold, up to each
  std::size_t size_ = 0;
};

class score_map final : public score_listener {
 public:
  // The map of `score`, which it reads for its lines when asked, and so must
  // outlive it. A map that keeps no pieces (`keeps_pieces` false) answers
  // all but line_of_text and offset_of_text, in less memory: a score of
  // short lines has a piece every few bytes.
  explicit score_map(std::string_view score, bool keeps_pieces = true)
      : score_(score), keeps_pieces_(keeps_pieces) {}

  void pieces(batch<piece_place> pieces) override;
  void comments(batch<comment_place> comments) override;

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
  bool keeps_pieces_;
  places<piece_place> pieces_;
  places<comment_place> comments_;
};

// Converts `score`, held in memory, into `text`, and maps it into `map`,
// which was made for the same score.
void convert_and_map(std::string_view score, std::string& text, score_map& map);
// The same into `text`, an empty buffer: made as score_buffer(text_size_bound(score)),
// it holds the whole text in one piece (whole()), with no copy.
void convert_and_map(std::string_view score, score_buffer& text, score_map& map);

}  // namespace score2cs

#endif
