#include "score_converter.hpp"

#include <array>

namespace score2cs {
namespace {

// Ends one line's literal and opens the next: space, quote, space, plus,
// line feed, quote.
constexpr char line_separator[] = " \" +\n\"";
constexpr std::size_t line_separator_size = sizeof line_separator - 1;
// What is left of a separator that no further text follows: space and quote.
constexpr std::size_t literal_close_size = 2;
constexpr char quote_escape[] = "\\\"";

// Bytes copied as they are: all but line breaks, double quotes and slashes.
constexpr std::array<bool, 256> ordinary_bytes = [] {
  std::array<bool, 256> ordinary{};
  for (bool& byte : ordinary)
    byte = true;
  ordinary['\n'] = ordinary['\r'] = ordinary['"'] = ordinary['/'] = false;
  return ordinary;
}();

class converter {
 public:
  converter(byte_reader& score, score_buffer& text)
      : score(score), text(text), start_size(text.size()) {}
  void run();

 private:
  void append(const char* bytes, std::size_t count);
  void end_line();
  int copy_run(int first);
  int skip_line_comment();
  int skip_block_comment();
  void close();

  byte_reader& score;
  score_buffer& text;
  const std::size_t start_size;
  // True while nothing has been appended since the start, the last line
  // separator or the last comment: a line break then appends nothing.
  bool at_line_start = true;
  // The last separator is written only up to its space and quote; the rest
  // is held back until more text follows. Text that ends in a separator thus
  // never needs trimming: the held-back bytes are simply never written.
  bool separator_held = false;
};

void converter::run() {
  int current = score.next();
  for (;;) {
    switch (current) {
      case '\n':
      case '\r':  // a line break ends the line's literal, unless the line is still empty
        if (!at_line_start) end_line();
        at_line_start = true;
        current = score.next();
        break;
      case '"':  // a double quote, escaped for C#
        append(quote_escape, sizeof quote_escape - 1);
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
          append("/", 1);
        }
        break;
      case byte_reader::end_of_input:
        close();
        return;
      default:  // any other byte, and the run of such bytes after it
        current = copy_run(current);
        break;
    }
  }
}

void converter::append(const char* bytes, std::size_t count) {
  if (separator_held) {
    text.append(line_separator + literal_close_size, line_separator_size - literal_close_size);
    separator_held = false;
  }
  text.append(bytes, count);
  at_line_start = false;
}

void converter::end_line() {
  text.append(line_separator, literal_close_size);
  separator_held = true;
}

// Copies `first` and the ordinary bytes buffered after it; returns the byte
// that ends the run.
int converter::copy_run(int first) {
  char byte = static_cast<char>(first);
  append(&byte, 1);
  const unsigned char* begin = score.buffered_begin();
  const unsigned char* end = score.buffered_end();
  const unsigned char* stop = begin;
  while (stop != end && ordinary_bytes[*stop])
    ++stop;
  std::size_t count = static_cast<std::size_t>(stop - begin);
  text.append(reinterpret_cast<const char*>(begin), count);
  score.skip(count);
  return score.next();
}

// After "//": everything up to and including the next line feed goes, a
// carriage return included. Returns the byte after the line feed.
int converter::skip_line_comment() {
  at_line_start = true;
  return score.skip_past('\n') ? score.next() : byte_reader::end_of_input;
}

// After "/*": everything up to and including the next "*/" goes, where any
// number of asterisks may stand before the slash. Returns the byte after it.
int converter::skip_block_comment() {
  at_line_start = true;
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
  if (separator_held) return;
  if (text.size() == start_size) {
    text.append('"');
  } else {
    text.append(line_separator, literal_close_size);
  }
}

}  // namespace

void convert_score(byte_reader& score, score_buffer& text) {
  converter(score, text).run();
}

std::string convert_score(std::string_view score, std::size_t piece_size) {
  string_source source(score, piece_size);
  byte_reader reader(source);
  score_buffer text;
  convert_score(reader, text);
  return text.to_string();
}

}  // namespace score2cs
