#include "score_converter.hpp"

#include <algorithm>
#include <cstring>

#include "text_kernels.hpp"

namespace score2cs {
namespace {

// Runs the kernel over the score's buffered bytes, and deals with what it
// leaves: a slash whose follower is not buffered yet, and comments that it
// does not skip (those that run past the buffered bytes, and every comment
// where a listener must hear of it). Everything else, the grammar of text,
// line breaks and the separator, is the kernel's.
class converter {
 public:
  converter(byte_reader& score, text_buffer& text, score_listener* listener, text_kernel kernel,
            conversions_ahead* ahead = nullptr)
      : score(score),
        text(text),
        listener(listener),
        kernel(kernel),
        ahead(ahead),
        start_size(text.size()) {
    // The kernel skips comments and passes pieces by; where each must be
    // told, it notes them.
    state.skip_comments = true;
    state.stop_at_pieces = listener != nullptr;
    state.notes = &notes;
    if (listener != nullptr) tell_batches();
  }
  void run();

 private:
  const unsigned char* convert(const unsigned char* in, const unsigned char* end,
                               const unsigned char* limit, std::size_t offset);
  void tell_comment(const unsigned char* opening, std::size_t offset);
  void tell_batches(bool all = false);
  bool refill();
  bool take_ahead();
  void consume(const unsigned char* to);
  void at_slash();
  void skip_line_comment();
  void skip_block_comment();
  void close();

  byte_reader& score;
  text_buffer& text;
  score_listener* const listener;  // may be null
  const text_kernel kernel;
  conversions_ahead* const ahead;  // may be null
  // The offset of the last block begun that `ahead` was asked for.
  std::size_t asked = static_cast<std::size_t>(-1);
  const std::size_t start_size;
  text_state state;
  // The kernel notes the pieces and comments straight into the batches that
  // the listener is told, each handed over once it is nearly full; each has
  // room for one more, which the converter notes where the kernel stopped.
  static constexpr std::size_t batch_size = 4096;
  std::unique_ptr<score_listener::piece_place[]> piece_batch;
  std::unique_ptr<score_listener::comment_place[]> comment_batch;
  piece_notes notes{nullptr, nullptr, batch_size};
  // Where the kernel writes when the text's current chunk has too little
  // room left: the text is then appended from here. Made when first needed,
  // and not on the stack, where it would put the kernel's frames a page
  // deeper: a fresh page for a small score that never needs it.
  static constexpr std::size_t spare_size = 4096;
  std::unique_ptr<char[]> spare;
};

void converter::run() {
  for (;;) {
    const unsigned char* const begin = score.buffered_begin();
    const unsigned char* const end = score.buffered_end();
    if (begin == end) {
      if (!refill()) break;
      continue;
    }
    if (ahead != nullptr && begin == score.block_begin() && take_ahead()) continue;
    const unsigned char* at = convert(begin, end, end, score.offset());
    score.skip(static_cast<std::size_t>(at - begin));
    if (at != end) at_slash();
  }
  if (listener != nullptr) tell_batches(true);
  close();
}

// Converts [in, limit) of the bytes [in, end), the first at the score's
// `offset`, up to a slash that may open a comment that the kernel leaves;
// returns where it stopped. Each piece and comment is told, where a
// listener hears of them.
const unsigned char* converter::convert(const unsigned char* in, const unsigned char* end,
                                        const unsigned char* limit, std::size_t offset) {
  const unsigned char* const begin = in;
  while (in < limit) {
    const bool in_place = kernel_input_for_room(text.free_size()) != 0;
    if (!in_place && spare == nullptr) spare.reset(new char[spare_size]);
    char* const start = in_place ? text.free_space() : spare.get();
    const std::size_t room = in_place ? text.free_size() : spare_size;
    const std::size_t input =
        std::min(kernel_input_for_room(room), static_cast<std::size_t>(limit - in));
    char* out = start;
    // What the kernel notes is counted from here.
    notes.in_base = begin;
    notes.offset_base = offset;
    notes.out_base = start;
    notes.text_base = text.size();
    const unsigned char* const stop = kernel(in, end, in + input, out, state);
    const bool was_piece = state.piece_begun;
    if (in_place) {
      text.written(static_cast<std::size_t>(out - start));
    } else {
      text.append(spare.get(), static_cast<std::size_t>(out - start));
    }
    if (listener != nullptr) {
      if (state.piece_begun) {  // its text goes where the kernel stopped writing
        state.piece_begun = false;
        notes.pieces[notes.piece_count++] = {text.size(),
                                             offset + static_cast<std::size_t>(stop - begin)};
      }
      tell_batches();
    }
    // Short of its limit, and at no piece: at a slash that may open a comment.
    if (!was_piece && stop < in + input) return stop;
    in = stop;
  }
  return in;
}

// Notes the comment whose two opening bytes are at `opening`, the first at
// the score's `offset`, as the kernel notes those it skips.
void converter::tell_comment(const unsigned char* opening, std::size_t offset) {
  notes.in_base = opening;
  notes.offset_base = offset;
  notes.comments[notes.comment_count++] = notes.comment_at(opening);
}

// Hands the nearly full batches over to the listener, and makes new ones;
// or, at the end, hands `all` of them over.
void converter::tell_batches(bool all) {
  // Room for the next call's first block of notes.
  constexpr std::size_t room = 2 * kernel_block;
  if (notes.piece_count != 0 && (all || notes.piece_count + room > batch_size)) {
    listener->pieces({std::move(piece_batch), notes.piece_count});
    notes.piece_count = 0;
  }
  if (notes.comment_count != 0 && (all || notes.comment_count + room > batch_size)) {
    listener->comments({std::move(comment_batch), notes.comment_count});
    notes.comment_count = 0;
  }
  if (all) return;
  if (!piece_batch) piece_batch.reset(new score_listener::piece_place[batch_size + 1]);
  if (!comment_batch) comment_batch.reset(new score_listener::comment_place[batch_size + 1]);
  notes.pieces = piece_batch.get();
  notes.comments = comment_batch.get();
}

// Buffers more of the score, consuming none of it; false at its end.
bool converter::refill() {
  if (score.next() == byte_reader::end_of_input) return false;
  score.unget();
  return true;
}

// At the start of a block, between two bytes of text: takes the block's
// conversion ahead where it started from this state.
bool converter::take_ahead() {
  const std::size_t offset = score.offset();
  if (offset == asked) return false;
  asked = offset;
  const block_conversion* done = ahead->conversion_of(score.buffered_begin());
  if (done == nullptr || done->taken == 0 || done->at_line_start != state.at_line_start ||
      done->separator_held != state.separator_held)
    return false;
  text.append_made(done->text, done->text_size);
  score.skip(done->taken);
  state.at_line_start = done->ends_at_line_start;
  state.separator_held = done->ends_separator_held;
  return true;
}

// Consumes the buffered bytes up to `to`.
void converter::consume(const unsigned char* to) {
  score.skip(static_cast<std::size_t>(to - score.buffered_begin()));
}

// At a slash that may open a comment: the byte after it tells. A plain slash
// goes to the kernel with that byte, which is known to open nothing (a zero
// at the score's end), to be converted as text; the byte itself is converted
// after it.
void converter::at_slash() {
  const std::size_t slash = score.offset();
  score.next();
  const int after = score.next();
  const unsigned char pair[2] = {'/', static_cast<unsigned char>(after < 0 ? 0 : after)};
  if (after != '/' && after != '*') {
    if (after != byte_reader::end_of_input) score.unget();
    convert(pair, pair + 2, pair + 1, slash);
    return;
  }
  if (listener != nullptr) {
    tell_comment(pair, slash);
    tell_batches();
  }
  state.at_line_start = true;
  if (after == '/') {
    skip_line_comment();
  } else {
    skip_block_comment();
  }
}

// After "//": everything up to and including the next line feed goes, a
// carriage return included.
void converter::skip_line_comment() {
  for (;;) {
    const unsigned char* const begin = score.buffered_begin();
    const unsigned char* const end = score.buffered_end();
    const void* line_feed = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
    if (line_feed != nullptr) return consume(static_cast<const unsigned char*>(line_feed) + 1);
    consume(end);
    if (!refill()) return;
  }
}

// After "/*": everything up to and including the next "*/", where any number
// of asterisks may stand before the slash. The opening asterisk is no part of
// the closing one.
void converter::skip_block_comment() {
  bool after_star = false;  // the last byte consumed was an asterisk
  for (;;) {
    const unsigned char* at = score.buffered_begin();
    const unsigned char* const end = score.buffered_end();
    if (at != end && after_star && *at == '/') return consume(at + 1);
    for (;;) {
      const void* star = std::memchr(at, '*', static_cast<std::size_t>(end - at));
      if (star == nullptr) {
        after_star = false;
        break;
      }
      at = static_cast<const unsigned char*>(star) + 1;
      if (at == end) {
        after_star = true;
        break;
      }
      if (*at == '/') return consume(at + 1);
    }
    consume(end);
    if (!refill()) return;
  }
}

// Closes the last literal. Held-back separator bytes are dropped; text that
// ends otherwise (no line break after the last line, or a comment) is closed
// as if a line break had followed it, and an empty text by a lone quote.
void converter::close() {
  if (state.separator_held) return;
  if (text.size() == start_size) {
    text.append('"');
  } else {
    text.append(separator_close, separator_close_size);
  }
}

}  // namespace

void convert_score(byte_reader& score, text_buffer& text) {
  converter(score, text, nullptr, best_text_kernel().run).run();
}

void convert_score(byte_reader& score, text_buffer& text, score_listener& listener) {
  converter(score, text, &listener, best_text_kernel().run).run();
}

void convert_score(byte_reader& score, text_buffer& text, conversions_ahead* ahead) {
  converter(score, text, nullptr, best_text_kernel().run, ahead).run();
}

block_conversion convert_block_ahead(const unsigned char* bytes, std::size_t count,
                                     bool at_line_start, bool separator_held, char* out,
                                     std::size_t room, text_kernel kernel) {
  block_conversion done;
  done.at_line_start = at_line_start;
  done.separator_held = separator_held;
  done.text = out;
  text_state state;
  state.at_line_start = at_line_start;
  state.separator_held = separator_held;
  state.skip_comments = true;
  const unsigned char* in = bytes;
  const unsigned char* const end = bytes + count;
  char* at = out;
  while (in < end) {
    const std::size_t input =
        std::min(kernel_input_for_room(room - static_cast<std::size_t>(at - out)),
                 static_cast<std::size_t>(end - in));
    if (input == 0) break;
    const unsigned char* const stop = kernel(in, end, in + input, at, state);
    // Short of its limit: at a slash whose comment, if it is one, runs past
    // the bytes, or at their last.
    const bool short_of_limit = stop < in + input;
    in = stop;
    if (short_of_limit) break;
  }
  done.text_size = static_cast<std::size_t>(at - out);
  done.taken = static_cast<std::size_t>(in - bytes);
  done.ends_at_line_start = state.at_line_start;
  done.ends_separator_held = state.separator_held;
  return done;
}

std::size_t text_size_bound(std::string_view score) {
  // Counted apart, so that the compiler can take many bytes a step.
  std::size_t quotes = 0;
  std::size_t breaks = 0;
  for (const char byte : score) {
    quotes += byte == '"';
    breaks += (byte == '\n') | (byte == '\r');
  }
  const std::size_t separator = separator_close_size + separator_rest_size;
  return score.size() + quotes + separator * breaks + separator_close_size +
         64 * kernel_growth * kernel_block;
}

std::string convert_score(std::string_view score, std::size_t piece_size, text_kernel kernel) {
  string_source source(score, piece_size);
  // Its block fits the score.
  byte_reader reader(source, byte_reader::block_for(score.size()));
  score_buffer text;
  converter(reader, text, nullptr, kernel != nullptr ? kernel : best_text_kernel().run).run();
  return text.to_string();
}

std::string convert_score_streamed(std::string_view score, std::size_t chunk_size) {
  string_source source(score);
  byte_reader reader(source, byte_reader::block_for(score.size()));
  std::string out;
  auto append = [&out](const char* bytes, std::size_t count) { out.append(bytes, count); };
  streamed_buffer text(append, chunk_size);
  converter(reader, text, nullptr, best_text_kernel().run).run();
  text.write_rest_to([&append](const char* bytes, std::size_t count) {
    append(bytes, count);
    return true;
  });
  return out;
}

}  // namespace score2cs
