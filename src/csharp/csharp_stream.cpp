#include "csharp_stream.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "csharp_source_parts.hpp"
#include "literal_step.hpp"
#include "score_grammar.hpp"
#include "text_kernels.hpp"
#include "utf16.hpp"

namespace score2cs {
namespace {

// Score bytes converted at once, and the file's text that waits for the sink.
constexpr std::size_t piece_size = std::size_t{1} << 16;
constexpr std::size_t output_size = std::size_t{1} << 18;
// A UTF-16 piece (half a piece), and the most UTF-8 that it decodes to: at
// most three bytes a unit, and a held surrogate's U+FFFD.
constexpr std::size_t utf16_piece_size = piece_size / 2;
constexpr std::size_t decoded_size = 3 * (utf16_piece_size / 2 + 2);

constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Fu, high_bits = 0x8080808080808080u;
constexpr std::uint64_t byte_ones = 0x0101010101010101u;

// The high bit of each byte of `word` that is not direct.
inline std::uint64_t indirect_bytes(std::uint64_t word) {
  const std::uint64_t below_space = ~(((word & low_bits) + byte_ones * 0x60) | word) & high_bits;
  return (word & high_bits) | below_space | bytes_that_are(word, 0x7F) | bytes_that_are(word, '"') |
         bytes_that_are(word, '\\');
}

// How many of `count` bytes at `bytes` are direct, taken eight at a time: a
// multiple of 8, so a few direct bytes may follow.
std::size_t direct_words(const char* bytes, std::size_t count) {
  std::size_t i = 0;
  for (std::uint64_t word = 0; i + 8 <= count; i += 8) {
    std::memcpy(&word, bytes + i, 8);
    if (indirect_bytes(word) != 0) break;
  }
  return i;
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// A word's bytes in the order of their bits, lowest first, as the masks
// above mark them.
#define SCORE2CS_WORDS_IN_ORDER 1

// Of a word whose `indirect` bytes are all escapes that the file writes as
// they stand (a backslash and a quote, n, r or t, both in the word), how
// many units of the value it makes; 0 for any other word.
inline unsigned units_of_escaped_word(std::uint64_t word, std::uint64_t indirect) {
  const std::uint64_t backslashes = bytes_that_are(word, '\\');
  const std::uint64_t escaped = backslashes << 8;  // the byte after each
  const std::uint64_t kept = bytes_that_are(word, '"') | bytes_that_are(word, 'n') |
                             bytes_that_are(word, 'r') | bytes_that_are(word, 't');
  const bool whole = (backslashes >> 63) == 0 && (escaped & ~kept) == 0 &&
                     (indirect & ~backslashes & ~escaped) == 0;
  return whole ? 8 - static_cast<unsigned>(__builtin_popcountll(backslashes)) : 0;
}
#endif

char* copy(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

// Reads the C# literals of the converted text as they come, as
// csharp_value_of reads them whole, and writes the value's characters as
// csharp_literals writes them, with no value in between: each character
// goes from one to the other as it is read.
class csharp_source_stream::literal_stream {
 public:
  literal_stream(csharp_sink& sink, const csharp_file_frame& frame, std::size_t literal_size,
                 literal_copier copy_literals)
      : sink_(sink),
        copy_literals_(copy_literals),
        indent_(frame.indent),
        after_(frame.after),
        literal_size_(literal_size),
        step_room_(literal_end.size() + frame.indent.size() + 1 + longest_literal_step),
        buffer_(new char[output_size]),
        out_(buffer_.get()),
        out_end_(buffer_.get() + output_size) {
    write_text(frame.before);
    write_text("\"");
  }

  // The next converted text; false where it cannot be C#'s literals.
  bool take(const char* in, const char* end) {
    while (in != end) {
      switch (place_) {
        case place::literal:
          if (utf8_.between_characters() && held_ == 0) in = take_common(in, end);
          if (in == end) return true;
          if (utf8_.between_characters()) {
            // Runs of text that stands for itself, and the separator
            // between two lines' literals, most of a score, at once.
            const char* run = in + direct_words(in, static_cast<std::size_t>(end - in));
            while (run != end && stands_for_itself(static_cast<unsigned char>(*run)))
              ++run;
            if (run != in) {
              put_direct(in, static_cast<std::size_t>(run - in));
              in = run;
              if (in == end) return true;
            }
            if (*in == '"' && static_cast<std::size_t>(end - in) > grammar::separator_rest_size &&
                std::memcmp(in + 1, grammar::separator_rest, grammar::separator_rest_size) == 0) {
              in += 1 + grammar::separator_rest_size;
              continue;
            }
          }
          if (!take_in_literal(static_cast<unsigned char>(*in++))) return false;
          break;
        case place::escape:
          if (!take_escape(*in++)) return false;
          break;
        case place::hex:
          if (is_hex_digit(*in)) {
            code_point_ = code_point_ * 16 + hex_value(*in++);
            if (++digits_ == most_digits_ && !end_hex()) return false;
          } else if (!end_hex()) {
            return false;  // the byte after the digits is read in the literal
          }
          break;
        case place::after_literal:
        case place::after_plus: {
          const char c = *in++;
          if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
          if (place_ == place::after_literal && c == '+') {
            place_ = place::after_plus;
          } else if (place_ == place::after_plus && c == '"') {
            place_ = place::literal;
          } else {
            return false;
          }
          break;
        }
      }
    }
    return true;
  }

  // At the text's end, which must follow a literal's closing quote: the
  // file's last text goes to the sink.
  bool finish() {
    if (place_ != place::after_literal) return false;
    if (held_ != 0) write_unit(std::exchange(held_, char16_t{0}));
    write_text("\"");
    write_text(after_);
    flush();
    return true;
  }

  std::uint64_t units() const { return units_; }
  std::uint64_t literals() const { return literal_count_; }

 private:
  enum class place : unsigned char { literal, escape, hex, after_literal, after_plus };

  // Most of a literal's text, in one loop that keeps no state: direct bytes
  // eight at a time, the escapes that the file writes as they stand (of a
  // quote, a backslash, LF, CR and tab), the separator between two lines' literals, whole UTF-8
  // characters and control bytes. It stops before anything else, and near a
  // literal's end or the text's, where the steps of take() go on. The text
  // is UTF-8 (the score was checked), so a character's bytes are only
  // counted and decoded here.
  const char* take_common(const char* in, const char* end) {
    constexpr std::size_t margin = 32;  // more than a step writes: a word, and an escape
    // The room that a vector copy has at least: its text and its stores past it.
    constexpr std::size_t copy_room = 1024;
    char* out = out_;
    std::size_t literal_bytes = literal_bytes_;
    std::uint64_t units = units_;
    while (end - in >= 8 && literal_size_ > literal_bytes + margin) {
      if (static_cast<std::size_t>(out_end_ - out) < copy_room) {
        out_ = out;
        flush();
        out = out_;
      }
      // The kernel's copy first, most of the text; the steps below where
      // it stops.
      if (copy_literals_ != nullptr && end - in >= 128) {
        const std::size_t room =
            std::min(literal_size_ - literal_bytes, static_cast<std::size_t>(out_end_ - out) - 64);
        literal_copy copy{in, end, out, out + room, units};
        copy_literals_(copy);
        if (copy.in != in) {
          literal_bytes += static_cast<std::size_t>(copy.out - out);
          in = copy.in;
          out = copy.out;
          units = copy.units;
          continue;
        }
      }
      // Eight bytes copied, of which the direct ones stay: all of them, or
      // with escapes that stand as they are, most words of most scores.
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      std::memcpy(out, in, 8);
      const std::uint64_t indirect = indirect_bytes(word);
      std::size_t direct = 8;
      if (indirect != 0) {
#if SCORE2CS_WORDS_IN_ORDER
        if (const unsigned word_units = units_of_escaped_word(word, indirect)) {
          in += 8;
          out += 8;
          literal_bytes += 8;
          units += word_units;
          continue;
        }
        direct = static_cast<std::size_t>(__builtin_ctzll(indirect)) / 8;
#else
        direct = 0;
        while (stands_for_itself(static_cast<unsigned char>(in[direct])))
          ++direct;
#endif
      }
      in += direct;
      out += direct;
      literal_bytes += direct;
      units += direct;
      if (direct == 8) continue;
      char* const start = out;
      const std::size_t taken = literal_step(reinterpret_cast<const unsigned char*>(in),
                                             static_cast<std::size_t>(end - in), out, units);
      if (taken == 0) break;
      in += taken;
      literal_bytes += static_cast<std::size_t>(out - start);
    }
    out_ = out;
    literal_bytes_ = literal_bytes;
    units_ = units;
    return in;
  }

  // One byte inside a literal, but a run of direct ones.
  bool take_in_literal(unsigned char byte) {
    switch (byte) {
      case '"':  // the literal's end; a character cut short there is dropped
        utf8_ = utf8_decoder();
        place_ = place::after_literal;
        return true;
      case '\\':
        place_ = place::escape;
        return true;
      case '\n':
      case '\r':  // C# allows no line break inside a literal
        return false;
      default: {
        char16_t units[2];
        const int count = utf8_.decode(byte, units);
        if (count == utf8_decoder::invalid) return false;
        for (int i = 0; i < count; ++i)
          put_unit(units[i]);
        return true;
      }
    }
  }

  // The byte after a backslash.
  bool take_escape(char kind) {
    place_ = place::literal;
    if (kind != '\0') {
      if (const char* found = std::strchr(simple_escapes, kind)) {
        put_unit(simple_escape_values[found - simple_escapes]);
        return true;
      }
    }
    switch (kind) {
      case 'x':  // one to four hex digits
        return begin_hex(1, 4);
      case 'u':  // four
        return begin_hex(4, 4);
      case 'U':  // eight, a code point up to U+10FFFF
        return begin_hex(8, 8);
      default:
        return false;
    }
  }

  bool begin_hex(int fewest, int most) {
    place_ = place::hex;
    code_point_ = 0;
    digits_ = 0;
    fewest_digits_ = fewest;
    most_digits_ = most;
    return true;
  }

  bool end_hex() {
    place_ = place::literal;
    if (digits_ < fewest_digits_ || code_point_ > 0x10FFFF) return false;
    char16_t units[2];
    const int count = to_utf16(code_point_, units);
    for (int i = 0; i < count; ++i)
      put_unit(units[i]);
    return true;
  }

  // The value's next unit. A high surrogate waits for the next one: with a
  // low one after it, the two are one character beyond the BMP.
  void put_unit(char16_t unit) {
    ++units_;
    if (held_ != 0) {
      const char16_t high = std::exchange(held_, char16_t{0});
      if (is_low_surrogate(unit)) {
        begin_character();
        out_ = put_escape(out_, 'U', code_point_of_pair(high, unit), 8);
        literal_bytes_ += longest_literal_step;
        return;
      }
      write_unit(high);
    }
    if (is_high_surrogate(unit)) {
      held_ = unit;
      return;
    }
    write_unit(unit);
  }

  // A run of direct bytes, which are their own units and their own text.
  void put_direct(const char* bytes, std::size_t count) {
    units_ += count;
    if (held_ != 0) write_unit(std::exchange(held_, char16_t{0}));
    while (count != 0) {
      begin_character();
      const std::size_t room = std::max<std::size_t>(literal_size_ - literal_bytes_, 1);
      const std::size_t part = std::min({count, room, static_cast<std::size_t>(out_end_ - out_)});
      std::memcpy(out_, bytes, part);
      out_ += part;
      bytes += part;
      count -= part;
      literal_bytes_ += part;
    }
  }

  // One unit that is no half of a pair, as csharp_literals writes it.
  void write_unit(char16_t unit) {
    begin_character();
    char* const start = out_;
    out_ = put_csharp_unit(out_, unit);
    literal_bytes_ += static_cast<std::size_t>(out_ - start);
  }

  // Room for one character's step, and a new literal where this one is full.
  void begin_character() {
    if (static_cast<std::size_t>(out_end_ - out_) < step_room_) flush();
    if (literal_bytes_ < literal_size_) return;
    out_ = copy(literal_end, out_);
    out_ = copy(indent_, out_);
    *out_++ = '"';
    literal_bytes_ = 0;
    ++literal_count_;
  }

  void write_text(std::string_view text) {
    while (!text.empty()) {
      if (out_ == out_end_) flush();
      const std::size_t part = std::min(text.size(), static_cast<std::size_t>(out_end_ - out_));
      out_ = copy(text.substr(0, part), out_);
      text.remove_prefix(part);
    }
  }

  void flush() {
    sink_.write(buffer_.get(), static_cast<std::size_t>(out_ - buffer_.get()));
    out_ = buffer_.get();
  }

  csharp_sink& sink_;
  const literal_copier copy_literals_;  // the kernel's, or none
  const std::string indent_, after_;
  const std::size_t literal_size_, step_room_;
  // The reader: where it is, a character's UTF-8 so far, an escape's digits.
  place place_ = place::literal;
  utf8_decoder utf8_;
  char32_t code_point_ = 0;
  int digits_ = 0, fewest_digits_ = 0, most_digits_ = 0;
  // The writer: a high surrogate held back, the bytes of the literal so far.
  char16_t held_ = 0;
  std::size_t literal_bytes_ = 0;
  std::uint64_t units_ = 0;
  std::uint64_t literal_count_ = 1;
  std::unique_ptr<char[]> buffer_;
  char* out_;
  char* const out_end_;
};

csharp_source_stream::csharp_source_stream(std::string_view score_name, const csharp_names& names,
                                           csharp_sink& sink, std::size_t literal_size)
    : converter_(nullptr, true),
      text_(new char[text_room(piece_size)]),
      literals_(std::make_unique<literal_stream>(sink, frame_of(score_name, names), literal_size,
                                                 best_text_kernel().copy_literals)),
      whole_utf8_(best_text_kernel().whole_utf8) {
  head_.reserve(encoding_sample_size);
}

csharp_source_stream::~csharp_source_stream() = default;

std::uint64_t csharp_source_stream::value_size() const {
  return literals_->units();
}

std::uint64_t csharp_source_stream::literal_count() const {
  return literals_->literals();
}

bool csharp_source_stream::take(const unsigned char* bytes, std::size_t count) {
  if (!decided_ && !failed_) {
    const std::size_t part = std::min(count, encoding_sample_size - head_.size());
    head_.append(reinterpret_cast<const char*>(bytes), part);
    bytes += part;
    count -= part;
    if (head_.size() < encoding_sample_size) return true;
    decide_encoding();
  }
  if (failed_) return false;
  if (!utf16_decoder_) return take_text(bytes, count);
  // UTF-16, decoded to UTF-8 a piece at a time, as utf8_of_utf16 decodes it.
  if (!decoded_) decoded_.reset(new char[decoded_size]);
  while (count != 0) {
    const std::size_t part = std::min(count, utf16_piece_size);
    char* out = decoded_.get();
    utf16_decoder_->decode(bytes, part, [&out](char32_t code_point) {
      out += encode_utf8(code_point, reinterpret_cast<unsigned char*>(out));
    });
    bytes += part;
    count -= part;
    if (!take_text(reinterpret_cast<const unsigned char*>(decoded_.get()),
                   static_cast<std::size_t>(out - decoded_.get())))
      return false;
  }
  return true;
}

void csharp_source_stream::decide_encoding() {
  decided_ = true;
  const std::string head = std::move(head_);
  std::string_view start = head;
  switch (encoding_of(head)) {
    case score_encoding::utf16_le:
    case score_encoding::utf16_be:
      utf16_decoder_.emplace(encoding_of(head) == score_encoding::utf16_be);
      start.remove_prefix(2);
      break;
    case score_encoding::utf16_unmarked:
    case score_encoding::utf32:
      failed_ = true;
      return;
    case score_encoding::utf8:
    default:
      // A byte order mark is no part of the text, as C# and .NET read files.
      if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
  }
  take(reinterpret_cast<const unsigned char*>(start.data()), start.size());
}

bool csharp_source_stream::take_text(const unsigned char* bytes, std::size_t count) {
  while (count != 0 && !failed_) {
    const std::size_t part = std::min(count, piece_size);
    // Not UTF-8: the score fails, even where the bytes stand in a comment.
    if (!utf16_decoder_ && !utf8_.take(reinterpret_cast<const char*>(bytes), part, whole_utf8_)) {
      failed_ = true;
    } else {
      char* const end = converter_.convert(bytes, part, text_.get());
      failed_ = !literals_->take(text_.get(), end);
    }
    bytes += part;
    count -= part;
  }
  return !failed_;
}

csharp_source_stream::outcome csharp_source_stream::finish() {
  if (!decided_ && !failed_) decide_encoding();
  if (!failed_ && utf16_decoder_) {
    unsigned char replaced[6];
    std::size_t size = 0;
    utf16_decoder_->finish(
        [&](char32_t code_point) { size += encode_utf8(code_point, replaced + size); });
    take_text(replaced, size);
  }
  if (!failed_ && !utf16_decoder_ && !utf8_.valid()) failed_ = true;  // a last character cut short
  if (!failed_) {
    char* const end = converter_.finish(text_.get());
    failed_ = !literals_->take(text_.get(), end) || !literals_->finish();
  }
  if (failed_) return outcome::failed;
  return converter_.in_block_comment() ? outcome::made_with_open_comment : outcome::made;
}

}  // namespace score2cs
