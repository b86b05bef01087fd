// The score's grammar, in one place: which bytes mean something and what
// each makes of the C# text. The scalar machine (score_machine.hpp) and every
// vector kernel build on these names alone, so that a change here is a
// change everywhere.
//
// A score is bytes. A line break (LF or CR) ends a line's C# literal, unless
// the line is still empty; an escaped byte is written after the escape
// prefix; "//" opens a line comment, which runs up to and with the next line
// feed; "/*" opens a block comment, which runs up to and with the next "*/"
// (its own asterisk is no part of that); a comment leaves the line as if it
// had just started. Every other byte is text, copied as it is.
#ifndef SCORE2CS_SCORE_GRAMMAR_HPP
#define SCORE2CS_SCORE_GRAMMAR_HPP

#include <cstddef>

namespace score2cs {
namespace grammar {

constexpr unsigned char line_feed = '\n';
constexpr unsigned char carriage_return = '\r';
constexpr unsigned char slash = '/';
constexpr unsigned char star = '*';

// The bytes that end a line.
constexpr unsigned char line_breaks[] = {line_feed, carriage_return};
// The byte that ends a line comment (it goes with the comment).
constexpr unsigned char line_comment_end = line_feed;
// The bytes written with the escape prefix in front of them.
constexpr unsigned char escaped_bytes[] = {'"'};
constexpr char escape_prefix = '\\';

// The line separator, which ends one line's literal and opens the next:
// space, quote, space, plus, line feed, quote. Its first two bytes close the
// literal at a line break; the rest is held back until text follows, so that
// the last literal ends in a space and a quote.
constexpr char separator_close[] = " \"";
constexpr std::size_t separator_close_size = sizeof separator_close - 1;
constexpr char separator_rest[] = " +\n\"";
constexpr std::size_t separator_rest_size = sizeof separator_rest - 1;
// Where lines' literals are joined into one (a reader of the value, which
// the separators are no part of): a line break writes the close's text, its
// space, alone, and the quote only ends the last line.
constexpr std::size_t joined_close_size = 1;
// The close of a text that holds nothing: the opening quote's partner.
constexpr char empty_text_close = '"';

// What a byte is to the converter outside comments.
enum class byte_class : unsigned char { text, line_break, escaped, slash };

namespace detail {
struct class_table {
  byte_class of[256];
};
constexpr class_table make_class_table() {
  class_table table{};
  for (unsigned char byte : line_breaks)
    table.of[byte] = byte_class::line_break;
  for (unsigned char byte : escaped_bytes)
    table.of[byte] = byte_class::escaped;
  table.of[slash] = byte_class::slash;
  return table;
}
constexpr class_table classes = make_class_table();
}  // namespace detail

constexpr byte_class class_of(unsigned char byte) {
  return detail::classes.of[byte];
}

// The text that a byte of text makes: the byte, after the escape prefix
// where it is escaped.
constexpr std::size_t text_size_of(unsigned char byte) {
  return class_of(byte) == byte_class::escaped ? 2 : 1;
}

// The most text that one byte of score makes: the held rest of a separator,
// then an escaped byte.
constexpr std::size_t most_text_per_byte = separator_rest_size + 2;
// The most text that the end of a score adds: a slash held back to see what
// follows it, in front of which the rest of a separator goes, and the close.
constexpr std::size_t most_text_at_end = separator_rest_size + 1 + separator_close_size;
// The most text that `count` bytes of score make, with the score's end.
constexpr std::size_t most_text_of(std::size_t count) {
  return most_text_per_byte * count + most_text_at_end;
}

}  // namespace grammar
}  // namespace score2cs

#endif
