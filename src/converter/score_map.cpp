#include "score_map.hpp"

#include <algorithm>

#include "byte_reader.hpp"

namespace score2cs {

void score_map::line(std::size_t number, std::size_t offset) {
  (void)number;  // told in order: 1, 2, ...
  line_starts_.push_back(offset);
}

void score_map::piece(std::size_t text_offset, std::size_t offset, std::size_t number) {
  pieces_.push_back({text_offset, offset, number});
}

void score_map::comment(comment_kind what, std::size_t offset, std::size_t number) {
  comments_.push_back({what, offset, number});
}

std::size_t score_map::line_of(std::size_t offset) const {
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  return std::max<std::size_t>(1, static_cast<std::size_t>(after - line_starts_.begin()));
}

std::size_t score_map::line_of_text(std::size_t text_offset) const {
  auto after = std::upper_bound(
      pieces_.begin(), pieces_.end(), text_offset,
      [](std::size_t offset, const text_piece& piece) { return offset < piece.text_offset; });
  return after == pieces_.begin() ? 1 : std::prev(after)->line;
}

std::size_t score_map::offset_of_text(std::size_t text_offset, std::string_view text) const {
  auto after = std::upper_bound(
      pieces_.begin(), pieces_.end(), text_offset,
      [](std::size_t offset, const text_piece& piece) { return offset < piece.text_offset; });
  if (after == pieces_.begin()) return 0;
  const text_piece& piece = *std::prev(after);
  text_offset = std::min(text_offset, text.size());
  // Each quote up to text_offset, that one included, came with a backslash
  // before it.
  std::size_t copied = text_offset - piece.text_offset;
  for (std::size_t i = piece.text_offset; i <= text_offset && i < text.size(); ++i)
    copied -= text[i] == '"' && copied != 0;
  return piece.offset + copied;
}

std::size_t score_map::line_count(std::size_t size) const {
  std::size_t count = line_starts_.size();
  if (count != 0 && line_starts_.back() == size) --count;  // nothing after the last break
  return count;
}

std::size_t score_map::first_line_of_length(std::size_t limit, std::size_t size) const {
  for (std::size_t i = 0; i < line_starts_.size(); ++i) {
    bool last = i + 1 == line_starts_.size();
    // The line's bytes, its last break byte not counted.
    std::size_t length = last ? size - line_starts_[i] : line_starts_[i + 1] - line_starts_[i] - 1;
    if (length >= limit) return i + 1;
  }
  return 0;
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
