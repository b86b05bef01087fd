#include "score_converter.hpp"

#include <algorithm>

#include "text_kernels.hpp"

namespace score2cs {
namespace {

constexpr char quote_escape[] = "\\\"";

// Whether `at` holds a slash that starts no comment, as the byte after it,
// still in [at, end), shows. A slash at the end is left to the caller.
inline bool is_plain_slash(const unsigned char* at, const unsigned char* end) {
  return *at == '/' && end - at >= 2 && at[1] != '/' && at[1] != '*';
}

class converter {
 public:
  converter(byte_reader& score, score_buffer& text, comment_listener* comments, text_kernel kernel)
      : score(score), text(text), comments(comments), kernel(kernel), start_size(text.size()) {
    // The kernel may skip comments itself, unless each must be told.
    state.skip_comments = comments == nullptr;
  }
  void run();

 private:
  void begin_text();
  void end_line();
  int copy_text();
  void tell_comment(comment_listener::kind what);
  int skip_line_comment();
  int skip_block_comment();
  void close();

  byte_reader& score;
  score_buffer& text;
  comment_listener* const comments;  // may be null
  const text_kernel kernel;
  const std::size_t start_size;
  // at_line_start, and whether the last separator is held back: it is
  // written only up to its space and quote, and the rest when more text
  // follows. Text that ends in a separator thus never needs trimming: the
  // held-back bytes are simply never written.
  text_state state;
};

void converter::run() {
  int current = score.next();
  for (;;) {
    switch (current) {
      case '\n':
      case '\r':  // a line break ends the line's literal, unless the line is still empty
        end_line();
        current = score.next();
        break;
      case '/':  // a slash: the byte after it tells a comment from a plain slash
        current = score.next();
        if (current == '/') {
          current = skip_line_comment();
        } else if (current == '*') {
          current = skip_block_comment();
        } else {
          // A plain slash; the byte after it goes through this switch next.
          begin_text();
          text.append('/');
        }
        break;
      case byte_reader::end_of_input:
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

// Text follows: completes a held-back separator first.
void converter::begin_text() {
  if (state.separator_held) {
    text.append(separator_rest, separator_rest_size);
    state.separator_held = false;
  }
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
  const unsigned char* at = begin;
  for (;;) {
    std::size_t input = kernel_input_for_room(text.free_size());
    if (input != 0) {
      char* out = text.free_space();
      at = kernel(at, end, at + std::min(input, static_cast<std::size_t>(end - at)), out, state);
      text.written(static_cast<std::size_t>(out - text.free_space()));
    }
    if (at == end) break;
    if (*at == '"') {
      begin_text();
      text.append(quote_escape, sizeof quote_escape - 1);
    } else if (*at == '\n' || *at == '\r') {
      end_line();
    } else if (*at != '/' || is_plain_slash(at, end)) {
      begin_text();
      text.append(static_cast<char>(*at));
    } else {
      break;  // a slash that may open a comment
    }
    ++at;
  }
  score.skip(static_cast<std::size_t>(at - begin));
  return score.next();
}

// Tells the listener, if any, of the comment whose two opening bytes have
// just been read.
void converter::tell_comment(comment_listener::kind what) {
  if (comments != nullptr) comments->comment(what, score.offset() - 2);
}

// After "//": everything up to and including the next line feed goes, a
// carriage return included. Returns the byte after the line feed.
int converter::skip_line_comment() {
  tell_comment(comment_listener::kind::line);
  state.at_line_start = true;
  return score.skip_past('\n') ? score.next() : byte_reader::end_of_input;
}

// After "/*": everything up to and including the next "*/" goes, where any
// number of asterisks may stand before the slash. Returns the byte after it.
int converter::skip_block_comment() {
  tell_comment(comment_listener::kind::block);
  state.at_line_start = true;
  for (;;) {
    if (!score.skip_past('*')) return byte_reader::end_of_input;
    int after_stars = score.next();
    while (after_stars == '*')
      after_stars = score.next();
    if (after_stars == '/') return score.next();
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

void convert_score(byte_reader& score, score_buffer& text) {
  converter(score, text, nullptr, best_text_kernel().run).run();
}

void convert_score(byte_reader& score, score_buffer& text, comment_listener& comments) {
  converter(score, text, &comments, best_text_kernel().run).run();
}

std::string convert_score(std::string_view score, std::size_t piece_size, text_kernel kernel) {
  string_source source(score, piece_size);
  byte_reader reader(source);
  score_buffer text;
  converter(reader, text, nullptr, kernel != nullptr ? kernel : best_text_kernel().run).run();
  return text.to_string();
}

std::string convert_score_streamed(std::string_view score, std::size_t chunk_size) {
  string_source source(score);
  byte_reader reader(source);
  std::string out;
  auto append = [&out](const char* bytes, std::size_t count) { out.append(bytes, count); };
  score_buffer text(append, chunk_size);
  converter(reader, text, nullptr, best_text_kernel().run).run();
  text.write_to([&append](const char* bytes, std::size_t count) {
    append(bytes, count);
    return true;
  });
  return out;
}

}  // namespace score2cs
