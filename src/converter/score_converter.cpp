#include "score_converter.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "text_kernels.hpp"

namespace score2cs {
namespace {

constexpr char quote_escape[] = "\\\"";

// Whether `at` holds a slash that starts no comment, as the byte after it,
// still in [at, end), shows. A slash at the end is left to the caller.
inline bool is_plain_slash(const unsigned char* at, const unsigned char* end) {
  return *at == '/' && end - at >= 2 && at[1] != '/' && at[1] != '*';
}

// Counts the score's lines as its bytes are consumed, each once, and tells
// the listener where each starts. A CR's line is told once the byte after it
// shows whether it is half of a CR LF.
class line_counter {
 public:
  explicit line_counter(score_listener& listener) : listener_(listener) { listener_.line(1, 0); }

  // The byte at `offset` is consumed; bytes before counted_to already were.
  void take(int byte, std::size_t offset) {
    if (offset < counted_to_) return;
    counted_to_ = offset + 1;
    if (after_cr_) {
      after_cr_ = false;
      listener_.line(++line_, byte == '\n' ? offset + 1 : offset);
      if (byte == '\n') return;
    }
    if (byte == '\r') {
      after_cr_ = true;
    } else if (byte == '\n') {
      listener_.line(++line_, offset + 1);
    }
  }
  // At the score's end: a CR's line is told now.
  void finish() {
    if (after_cr_) listener_.line(++line_, counted_to_);
    after_cr_ = false;
  }
  // The line of the last byte taken, or of the next one after a break.
  std::size_t line() const { return after_cr_ ? line_ + 1 : line_; }

 private:
  score_listener& listener_;
  std::size_t line_ = 1;
  std::size_t counted_to_ = 0;
  bool after_cr_ = false;
};

class converter {
 public:
  converter(byte_reader& score, text_buffer& text, score_listener* listener, text_kernel kernel)
      : score(score), text(text), listener(listener), kernel(kernel), start_size(text.size()) {
    // The kernel may skip comments itself, unless each must be told.
    state.skip_comments = listener == nullptr;
    if (listener != nullptr) lines.emplace(*listener);
  }
  void run();

 private:
  int next();
  void begin_text(std::size_t offset, std::size_t line);
  void end_line();
  int copy_text();
  void tell_comment(score_listener::comment_kind what);
  int skip_line_comment();
  int skip_block_comment();
  void close();

  byte_reader& score;
  text_buffer& text;
  score_listener* const listener;     // may be null
  std::optional<line_counter> lines;  // with a listener
  const text_kernel kernel;
  const std::size_t start_size;
  // at_line_start, and whether the last separator is held back: it is
  // written only up to its space and quote, and the rest when more text
  // follows. Text that ends in a separator thus never needs trimming: the
  // held-back bytes are simply never written.
  text_state state;
};

void converter::run() {
  int current = next();
  for (;;) {
    switch (current) {
      case '\n':
      case '\r':  // a line break ends the line's literal, unless the line is still empty
        end_line();
        current = next();
        break;
      case '/': {  // a slash: the byte after it tells a comment from a plain slash
        const std::size_t slash = score.offset() - 1;
        const std::size_t slash_line = lines ? lines->line() : 0;
        current = next();
        if (current == '/') {
          current = skip_line_comment();
        } else if (current == '*') {
          current = skip_block_comment();
        } else {
          // A plain slash; the byte after it goes through this switch next.
          begin_text(slash, slash_line);
          text.append('/');
        }
        break;
      }
      case byte_reader::end_of_input:
        if (lines) lines->finish();
        close();
        return;
      case '"':  // a double quote, escaped; it starts text like any other byte
      default:   // any other byte: text, copied with the text after it
        score.unget();
        current = copy_text();
        break;
    }
  }
}

// The next byte, counted.
int converter::next() {
  int byte = score.next();
  if (lines && byte != byte_reader::end_of_input) lines->take(byte, score.offset() - 1);
  return byte;
}

// Text follows, from the score byte at `offset` on `line` (known only with a
// listener): completes a held-back separator first. Text after a line break
// or a comment starts a piece.
void converter::begin_text(std::size_t offset, std::size_t line) {
  if (state.separator_held) {
    text.append(separator_rest, separator_rest_size);
    state.separator_held = false;
  }
  if (state.at_line_start && listener != nullptr) listener->piece(text.size(), offset, line);
  state.at_line_start = false;
}

// A line break: closes the line's literal, unless the line is still empty.
void converter::end_line() {
  if (!state.at_line_start) {
    text.append(separator_close, separator_close_size);
    state.separator_held = true;
  }
  state.at_line_start = true;
}

// Converts the text that starts at the reader's position, line breaks
// included, up to a slash that may open a comment or the end of the buffered
// bytes; returns the byte after it. Comments that end within those bytes
// the kernel skips on the way, unless the listener must hear of them. The
// kernel writes straight into the current chunk while it has room; near a
// chunk's end the text goes a byte or a run at a time.
int converter::copy_text() {
  const unsigned char* const begin = score.buffered_begin();
  const unsigned char* const end = score.buffered_end();
  const std::size_t begin_offset = score.offset();
  const unsigned char* at = begin;
  for (;;) {
    // With a listener every byte goes through this loop: no kernel.
    std::size_t input = listener == nullptr ? kernel_input_for_room(text.free_size()) : 0;
    if (input != 0) {
      char* out = text.free_space();
      at = kernel(at, end, at + std::min(input, static_cast<std::size_t>(end - at)), out, state);
      text.written(static_cast<std::size_t>(out - text.free_space()));
    }
    if (at == end) break;
    const std::size_t offset = begin_offset + static_cast<std::size_t>(at - begin);
    if (*at == '/' && !is_plain_slash(at, end)) break;  // a slash that may open a comment
    if (lines) lines->take(*at, offset);
    const std::size_t line = lines ? lines->line() : 0;
    if (*at == '"') {
      begin_text(offset, line);
      text.append(quote_escape, sizeof quote_escape - 1);
    } else if (*at == '\n' || *at == '\r') {
      end_line();
    } else {
      begin_text(offset, line);
      text.append(static_cast<char>(*at));
    }
    ++at;
  }
  score.skip(static_cast<std::size_t>(at - begin));
  return next();
}

// Tells the listener, if any, of the comment whose two opening bytes have
// just been read.
void converter::tell_comment(score_listener::comment_kind what) {
  if (listener != nullptr) listener->comment(what, score.offset() - 2, lines->line());
}

// After "//": everything up to and including the next line feed goes, a
// carriage return included. Returns the byte after the line feed.
int converter::skip_line_comment() {
  tell_comment(score_listener::comment_kind::line);
  state.at_line_start = true;
  if (lines) {  // a byte at a time, each counted
    for (int byte = next(); byte != byte_reader::end_of_input; byte = next())
      if (byte == '\n') return next();
    return byte_reader::end_of_input;
  }
  return score.skip_past('\n') ? score.next() : byte_reader::end_of_input;
}

// After "/*": everything up to and including the next "*/" goes, where any
// number of asterisks may stand before the slash. Returns the byte after it.
int converter::skip_block_comment() {
  tell_comment(score_listener::comment_kind::block);
  state.at_line_start = true;
  for (;;) {
    if (lines) {
      int byte = next();
      while (byte != '*' && byte != byte_reader::end_of_input)
        byte = next();
      if (byte == byte_reader::end_of_input) return byte;
    } else if (!score.skip_past('*')) {
      return byte_reader::end_of_input;
    }
    int after_stars = next();
    while (after_stars == '*')
      after_stars = next();
    if (after_stars == '/') return next();
    if (after_stars == byte_reader::end_of_input) return after_stars;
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

std::string convert_score(std::string_view score, std::size_t piece_size, text_kernel kernel) {
  string_source source(score, piece_size);
  // On the heap, as everywhere: its block buffer is too large for a small stack.
  auto reader = std::make_unique<byte_reader>(source);
  score_buffer text;
  converter(*reader, text, nullptr, kernel != nullptr ? kernel : best_text_kernel().run).run();
  return text.to_string();
}

std::string convert_score_streamed(std::string_view score, std::size_t chunk_size) {
  string_source source(score);
  auto reader = std::make_unique<byte_reader>(source);
  std::string out;
  auto append = [&out](const char* bytes, std::size_t count) { out.append(bytes, count); };
  streamed_buffer text(append, chunk_size);
  converter(*reader, text, nullptr, best_text_kernel().run).run();
  text.write_rest_to([&append](const char* bytes, std::size_t count) {
    append(bytes, count);
    return true;
  });
  return out;
}

}  // namespace score2cs
