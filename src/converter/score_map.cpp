#include "score_map.hpp"

#include <algorithm>

#include "byte_reader.hpp"
#include "score_lines.hpp"

namespace score2cs {

void score_map::pieces(batch<piece_place> pieces) {
  if (keeps_pieces_) pieces_.append(std::move(pieces));
}

void score_map::comments(batch<comment_place> comments) {
  comments_.append(std::move(comments));
}

std::size_t score_map::line_of(std::size_t offset) const {
  return score2cs::line_of(score_, offset);
}

namespace {

// The piece that holds the converted text's byte at `text_offset`: its
// index, or the pieces' size for none.
std::size_t piece_of(const places<score_listener::piece_place>& pieces, std::size_t text_offset) {
  // The first piece that starts after the byte, by halves.
  std::size_t low = 0;
  std::size_t high = pieces.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (pieces[middle].text_offset <= text_offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low == 0 ? pieces.size() : low - 1;
}

}  // namespace

std::size_t score_map::line_of_text(std::size_t text_offset) const {
  const std::size_t piece = piece_of(pieces_, text_offset);
  return piece == pieces_.size() ? 1 : line_of(pieces_[piece].offset);
}

std::size_t score_map::offset_of_text(std::size_t text_offset, std::string_view text) const {
  const std::size_t found = piece_of(pieces_, text_offset);
  if (found == pieces_.size()) return 0;
  const piece_place& piece = pieces_[found];
  text_offset = std::min(text_offset, text.size());
  // Each quote up to text_offset, that one included, came with a backslash
  // before it.
  std::size_t copied = text_offset - piece.text_offset;
  for (std::size_t i = piece.text_offset; i <= text_offset && i < text.size(); ++i)
    copied -= text[i] == '"' && copied != 0;
  return piece.offset + copied;
}

std::size_t score_map::line_count() const {
  std::size_t count = 1;
  std::size_t last_start = 0;
  line_splitter lines;
  auto started = [&](std::size_t start) {
    ++count;
    last_start = start;
  };
  lines.take(reinterpret_cast<const unsigned char*>(score_.data()), score_.size(), started);
  lines.finish(started);
  return last_start == score_.size() ? count - 1 : count;  // nothing after the last break
}

void convert_and_map(std::string_view score, score_buffer& text, score_map& map) {
  string_source source(score);
  // Its block fits the score.
  byte_reader reader(source, byte_reader::block_for(score.size()));
  convert_score(reader, text, map);
}

void convert_and_map(std::string_view score, std::string& text, score_map& map) {
  score_buffer buffer;
  convert_and_map(score, buffer, map);
  text = buffer.to_string();
}

}  // namespace score2cs
