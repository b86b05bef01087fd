#include "score_map.hpp"

#include <algorithm>

#include "byte_reader.hpp"
#include "score_lines.hpp"

namespace score2cs {

void score_map::pieces(const piece_place* places, std::size_t count) {
  pieces_.insert(pieces_.end(), places, places + count);
}

void score_map::comments(const comment_place* places, std::size_t count) {
  comments_.insert(comments_.end(), places, places + count);
}

const std::vector<std::size_t>& score_map::line_starts() const {
  if (line_starts_.empty()) {
    line_starts_.push_back(0);
    line_splitter lines;
    auto started = [this](std::size_t start) { line_starts_.push_back(start); };
    lines.take(reinterpret_cast<const unsigned char*>(score_.data()), score_.size(), started);
    lines.finish(started);
  }
  return line_starts_;
}

std::size_t score_map::line_of(std::size_t offset) const {
  const std::vector<std::size_t>& starts = line_starts();
  auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  return std::max<std::size_t>(1, static_cast<std::size_t>(after - starts.begin()));
}

namespace {

// The piece that holds the converted text's byte at `text_offset`; `end`
// for none.
template <class Pieces>
auto piece_of(const Pieces& pieces, std::size_t text_offset) {
  auto after = std::upper_bound(pieces.begin(), pieces.end(), text_offset,
                                [](std::size_t offset, const score_listener::piece_place& piece) {
                                  return offset < piece.text_offset;
                                });
  return after == pieces.begin() ? pieces.end() : std::prev(after);
}

}  // namespace

std::size_t score_map::line_of_text(std::size_t text_offset) const {
  auto piece = piece_of(pieces_, text_offset);
  return piece == pieces_.end() ? 1 : line_of(piece->offset);
}

std::size_t score_map::offset_of_text(std::size_t text_offset, std::string_view text) const {
  auto found = piece_of(pieces_, text_offset);
  if (found == pieces_.end()) return 0;
  const piece_place& piece = *found;
  text_offset = std::min(text_offset, text.size());
  // Each quote up to text_offset, that one included, came with a backslash
  // before it.
  std::size_t copied = text_offset - piece.text_offset;
  for (std::size_t i = piece.text_offset; i <= text_offset && i < text.size(); ++i)
    copied -= text[i] == '"' && copied != 0;
  return piece.offset + copied;
}

std::size_t score_map::line_count() const {
  if (score_.empty()) return 0;
  const std::vector<std::size_t>& starts = line_starts();
  // Nothing after the last break.
  return starts.back() == score_.size() ? starts.size() - 1 : starts.size();
}

void convert_and_map(std::string_view score, std::string& text, score_map& map) {
  string_source source(score);
  // Its block fits the score.
  byte_reader reader(source, byte_reader::block_for(score.size()));
  score_buffer buffer;
  convert_score(reader, buffer, map);
  text = buffer.to_string();
}

}  // namespace score2cs
