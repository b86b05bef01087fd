#include "score_map.hpp"

#include <algorithm>
#include <memory>

#include "score_grammar.hpp"
#include "score_lines.hpp"

namespace score2cs {
namespace {

// The machine's notes, kept in the map. The text is made a piece at a time
// in `room`, whose start is the text's byte `text_base`.
struct map_notes {
  std::vector<piece_place>* pieces;  // null: none kept
  std::vector<comment_place>& comments;
  const char* room;
  std::size_t text_base = 0;

  void piece(std::size_t offset, const char* out) {
    if (pieces != nullptr)
      pieces->push_back({text_base + static_cast<std::size_t>(out - room), offset});
  }
  void comment(comment_kind what, std::size_t offset) { comments.push_back({what, offset}); }
};

}  // namespace

std::string convert_and_map(std::string_view score, score_map& map) {
  // Pieces of 64 KiB at most, so that the room for their text stays small.
  constexpr std::size_t largest_piece = std::size_t{1} << 16;
  const std::size_t piece = std::min(largest_piece, std::max<std::size_t>(score.size(), 1));
  std::unique_ptr<char[]> room(new char[grammar::most_text_of(piece)]);
  map_notes notes{map.keeps_pieces_ ? &map.pieces_ : nullptr, map.comments_, room.get()};
  std::string text;
  text.reserve(score.size() + score.size() / 8 + grammar::most_text_at_end);
  machine_state state;
  const auto* bytes = reinterpret_cast<const unsigned char*>(score.data());
  for (std::size_t at = 0; at < score.size(); at += piece) {
    const std::size_t count = std::min(piece, score.size() - at);
    notes.text_base = text.size();
    text.append(room.get(),
                run_machine(state, bytes + at, bytes + at + count, room.get(), notes, at));
  }
  map.ends_in_comment_ = state.in_comment();
  notes.text_base = text.size();
  text.append(room.get(), finish_machine(state, room.get(), notes, score.size()));
  return text;
}

std::size_t score_map::line_of(std::size_t offset) const {
  return score2cs::line_of(score_, offset);
}

// The piece that holds the converted text's byte at `text_offset`: its
// index, or the pieces' size for none.
std::size_t score_map::piece_of(std::size_t text_offset) const {
  const auto after = std::upper_bound(
      pieces_.begin(), pieces_.end(), text_offset,
      [](std::size_t offset, const piece_place& piece) { return offset < piece.text_offset; });
  return after == pieces_.begin() ? pieces_.size()
                                  : static_cast<std::size_t>(after - pieces_.begin()) - 1;
}

std::size_t score_map::line_of_text(std::size_t text_offset) const {
  const std::size_t piece = piece_of(text_offset);
  return piece == pieces_.size() ? 1 : line_of(pieces_[piece].offset);
}

std::size_t score_map::offset_of_text(std::size_t text_offset) const {
  const std::size_t found = piece_of(text_offset);
  if (found == pieces_.size()) return 0;
  const piece_place& piece = pieces_[found];
  // The piece's score bytes, each making its text, up to the one whose text
  // holds the byte.
  std::size_t offset = piece.offset;
  for (std::size_t text = piece.text_offset; offset < score_.size(); ++offset) {
    text += grammar::text_size_of(static_cast<unsigned char>(score_[offset]));
    if (text > text_offset) break;
  }
  return offset;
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

}  // namespace score2cs
