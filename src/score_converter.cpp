#include "score_converter.hpp"

#include <algorithm>
#include <array>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SCORE2CS_SSE2 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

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

// Whether `at` holds a slash that starts no comment, as the byte after it,
// still in [at, end), shows. A slash at the end is left to the caller.
inline bool is_plain_slash(const unsigned char* at, const unsigned char* end) {
  return *at == '/' && end - at >= 2 && at[1] != '/' && at[1] != '*';
}

#if SCORE2CS_SSE2
constexpr std::size_t block_bytes = 16;  // bytes looked at in one SSE2 step
// The block copy needs room for twice its input and one block more; it is
// used only while the current chunk has at least this much.
constexpr std::size_t least_room_for_blocks = 4 * block_bytes;

// Index of the lowest set bit of a non-zero mask.
inline unsigned lowest_bit(unsigned mask) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanForward(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// A bit for each of the sixteen bytes that is not ordinary.
inline unsigned special_byte_mask(__m128i bytes) {
  __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// How many ordinary bytes [begin, end) starts with; sixteen at a time where
// SSE2 is at hand.
std::size_t ordinary_run_length(const unsigned char* begin, const unsigned char* end) {
  const unsigned char* at = begin;
#if SCORE2CS_SSE2
  while (static_cast<std::size_t>(end - at) >= block_bytes) {
    unsigned mask = special_byte_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    if (mask != 0) return static_cast<std::size_t>(at - begin) + lowest_bit(mask);
    at += block_bytes;
  }
#endif
  while (at != end && ordinary_bytes[*at])
    ++at;
  return static_cast<std::size_t>(at - begin);
}

#if SCORE2CS_SSE2
// The text that [at, end) starts with, copied to `out` sixteen bytes at a
// time: ordinary bytes and plain slashes as they are and double quotes
// escaped, until a line break or a slash that may open a comment, until fewer
// than sixteen bytes are left, or until `limit`. Each step stores sixteen
// bytes and keeps as many as are text, so `out` must have room for twice the
// bytes up to `limit`, and sixteen more. Returns the position reached in the
// input; `out` is moved past what was written.
const unsigned char* copy_text_in_blocks(const unsigned char* at, const unsigned char* end,
                                         const unsigned char* limit, char*& out) {
  while (at < limit && static_cast<std::size_t>(end - at) >= block_bytes) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    unsigned mask = special_byte_mask(bytes);
    if (mask == 0) {
      at += block_bytes;
      out += block_bytes;
      continue;
    }
    unsigned kept = lowest_bit(mask);
    at += kept;
    out += kept;
    if (*at == '"') {
      out[0] = quote_escape[0];
      out[1] = quote_escape[1];
      out += 2;
      ++at;
    } else if (is_plain_slash(at, end)) {
      ++out;  // the block's store has put the slash there already
      ++at;
    } else {
      break;
    }
  }
  return at;
}
#endif

class converter {
 public:
  converter(byte_reader& score, score_buffer& text, comment_listener* comments)
      : score(score), text(text), comments(comments), start_size(text.size()) {}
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
  if (separator_held) {
    text.append(line_separator + literal_close_size, line_separator_size - literal_close_size);
    separator_held = false;
  }
  at_line_start = false;
}

void converter::end_line() {
  text.append(line_separator, literal_close_size);
  separator_held = true;
}

// Copies the text that starts at the reader's position, ordinary bytes and
// plain slashes as they are and double quotes escaped, up to the next line
// break, a slash that may open a comment, or the end of the buffered bytes;
// returns the byte after it. The reader's position holds an ordinary byte or
// a quote, so at least one byte is taken.
int converter::copy_text() {
  begin_text();
  const unsigned char* const begin = score.buffered_begin();
  const unsigned char* const end = score.buffered_end();
  const unsigned char* at = begin;
  for (;;) {
#if SCORE2CS_SSE2
    // In blocks, straight into the current chunk, while it has room enough.
    if (text.free_size() >= least_room_for_blocks) {
      char* out = text.free_space();
      std::size_t input_limit =
          std::min((text.free_size() - block_bytes) / 2, static_cast<std::size_t>(end - at));
      at = copy_text_in_blocks(at, end, at + input_limit, out);
      text.written(static_cast<std::size_t>(out - text.free_space()));
    }
#endif
    if (at == end) break;
    if (*at == '"') {
      text.append(quote_escape, sizeof quote_escape - 1);
      ++at;
      continue;
    }
    if (is_plain_slash(at, end)) {
      text.append('/');
      ++at;
      continue;
    }
    if (!ordinary_bytes[*at]) break;  // a line break, or a slash that may open a comment
    std::size_t count = ordinary_run_length(at, end);
    text.append(reinterpret_cast<const char*>(at), count);
    at += count;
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
  at_line_start = true;
  return score.skip_past('\n') ? score.next() : byte_reader::end_of_input;
}

// After "/*": everything up to and including the next "*/" goes, where any
// number of asterisks may stand before the slash. Returns the byte after it.
int converter::skip_block_comment() {
  tell_comment(comment_listener::kind::block);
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
  converter(score, text, nullptr).run();
}

void convert_score(byte_reader& score, score_buffer& text, comment_listener& comments) {
  converter(score, text, &comments).run();
}

std::string convert_score(std::string_view score, std::size_t piece_size) {
  string_source source(score, piece_size);
  byte_reader reader(source);
  score_buffer text;
  convert_score(reader, text);
  return text.to_string();
}

}  // namespace score2cs
