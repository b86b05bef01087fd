#include "csharp_source.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "csharp_source_parts.hpp"
#include "score_converter.hpp"
#include "score_lines.hpp"
#include "score_map.hpp"
#include "utf16.hpp"
#include "utf8.hpp"
#include "version.hpp"

namespace score2cs {
namespace {

// Whether the score is UTF-8; if not, sets `offset` to the character where
// it fails (a last one cut short too).
bool is_utf8(std::string_view score, std::size_t& offset) {
  utf8_decoder decoder;
  char16_t units[2];
  std::size_t start = 0;  // of the character being decoded
  for (offset = 0; offset < score.size(); ++offset) {
    // Between characters, ASCII goes eight bytes at a time.
    if (decoder.between_characters()) {
      offset += ascii_words(score.data() + offset, score.size() - offset);
      start = offset;
      if (offset == score.size()) break;
    }
    int count = decoder.decode(static_cast<unsigned char>(score[offset]), units);
    if (count == utf8_decoder::invalid) {
      offset = start;  // the character that the byte breaks
      return false;
    }
    if (count != 0) start = offset + 1;
  }
  offset = start;  // a last character cut short
  return decoder.between_characters();
}

// The converter's map of the score, asked only on the way to a warning: it
// converts the score again.
score_map lines_of(std::string_view score) {
  score_map map(score);
  convert_and_map(score, map);
  return map;
}

// An ASCII byte that a C# literal holds as itself.
bool is_plain(char c) {
  return static_cast<unsigned char>(c) < 0x80 && c != '"' && c != '\\' && c != '\n' && c != '\r';
}

// How many of `count` bytes at `bytes` are plain, taken eight at a time: a
// multiple of 8, so a few plain bytes may follow.
std::size_t plain_words(const char* bytes, std::size_t count) {
  constexpr std::uint64_t highs = 0x8080808080808080u;
  std::size_t i = 0;
  for (std::uint64_t word = 0; i + 8 <= count; i += 8) {
    std::memcpy(&word, bytes + i, 8);
    if (((word & highs) | bytes_that_are(word, '"') | bytes_that_are(word, '\\') |
         bytes_that_are(word, '\n') | bytes_that_are(word, '\r')) != 0)
      break;
  }
  return i;
}

// Reads the C# string literals of a declaration's body and what joins them,
// into `value` (none: only checks them), counting the value's UTF-16 units
// and its literals. It stops at the first fault; or, reading `all`, it goes
// on after each one, as a reader of the rest would (past a bad escape, a
// quote that ended a literal early taken as the literal's), and keeps the
// first `most`.
class literal_reader {
 public:
  literal_reader(std::string_view text, std::u16string* value, bool all = false,
                 std::size_t most = 1)
      : text_(text), value_(value), all_(all), most_(most) {}

  // Whether the text holds no fault.
  bool run() {
    for (;;) {
      if (!read_literal()) return false;
      skip_blanks();
      if (at_ == text_.size()) return fault_count == 0;
      if (text_[at_] != '+') {
        // Only a quote whose escape lost its backslash closes a literal
        // early: one more backslash stood in front of it.
        if (!fail(closing_quote_,
                  "a backslash before a double quote ends the C# string there "
                  "(write \\\\\" for a backslash and a quote)"))
          return false;
        at_ = closing_quote_ + 1;
        continue;
      }
      ++at_;
      skip_blanks();
      if (at_ == text_.size() || text_[at_] != '"') {
        if (!fail(at_, "a C# string must follow +")) return false;
        at_ = text_.find('"', at_);
        if (at_ == std::string_view::npos) return false;
      }
      ++at_;
      ++literals;
    }
  }

  struct fault {
    std::size_t at;  // the offset in the text of what C# rejects
    std::string message;
  };
  std::vector<fault> faults;
  std::size_t fault_count = 0;
  std::uint64_t units = 0, literals = 1;

 private:
  // From just after an opening quote to just after the closing one.
  bool read_literal() {
    utf8_decoder utf8;
    char16_t units_of[2];
    for (;;) {
      if (utf8.between_characters()) take_plain_run();
      if (at_ == text_.size()) {
        fail(at_, "the C# string is not closed");
        return false;
      }
      char c = text_[at_];
      switch (c) {
        case '"':  // the literal's end
          closing_quote_ = at_++;
          return true;
        case '\\':  // an escape sequence
          if (!read_escape()) return false;
          break;
        case '\n':
        case '\r':  // C# allows no line break inside a literal
          if (!fail(at_, "a line break inside a C# string")) return false;
          ++at_;
          break;
        default: {  // any other character stands for itself
          int count = utf8.decode(static_cast<unsigned char>(c), units_of);
          ++at_;
          if (count == utf8_decoder::invalid) {
            if (!fail(at_ - 1, "the text is not UTF-8")) return false;
            utf8 = utf8_decoder();
          } else {
            append(units_of, static_cast<std::size_t>(count));
          }
        }
      }
    }
  }

  void append(const char16_t* units_of, std::size_t count) {
    units += count;
    if (value_ != nullptr) value_->append(units_of, count);
  }

  // A run of ASCII that stands for itself (no quote, backslash or line
  // break), most of a score's text, taken at once.
  void take_plain_run() {
    const std::size_t start = at_;
    at_ += plain_words(text_.data() + at_, text_.size() - at_);
    while (at_ < text_.size() && is_plain(text_[at_]))
      ++at_;
    units += at_ - start;
    if (value_ != nullptr) value_->append(text_.begin() + start, text_.begin() + at_);
  }

  // Reads on after a bad escape: past its backslash and the character after
  // it, whole.
  bool bad_escape(std::size_t backslash, std::string message) {
    if (!fail(backslash, std::move(message))) return false;
    at_ = std::min(backslash + 2, text_.size());
    while (at_ < text_.size() && (static_cast<unsigned char>(text_[at_]) & 0xC0) == 0x80)
      ++at_;
    return true;
  }

  bool read_escape() {
    const std::size_t backslash = at_;
    char kind = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
    at_ += 2;
    if (kind != '\0') {
      if (const char* found = std::strchr(simple_escapes, kind)) {
        append(&simple_escape_values[found - simple_escapes], 1);
        return true;
      }
    }
    switch (kind) {
      case 'x':  // one to four hex digits
        return read_hex(backslash, 1, 4, "\\x needs one to four hex digits");
      case 'u':  // four hex digits
        return read_hex(backslash, 4, 4, "\\u needs four hex digits");
      case 'U':  // eight hex digits, a code point up to U+10FFFF
        return read_hex(backslash, 8, 8, "\\U needs eight hex digits, at most 0010FFFF");
      default:
        break;
    }
    if (kind == ' ' && at_ < text_.size() && text_[at_] == '"')
      return bad_escape(backslash, "a backslash at the end of a line starts no C# escape sequence");
    if (kind > ' ' && kind < 0x7F)
      return bad_escape(backslash, std::string("\\") + kind + " is no C# escape sequence");
    return bad_escape(backslash, "this backslash starts no C# escape sequence");
  }

  bool read_hex(std::size_t backslash, int fewest, int most, const char* message) {
    char32_t code_point = 0;
    int digits = 0;
    while (digits < most && at_ < text_.size() && is_hex_digit(text_[at_])) {
      code_point = code_point * 16 + hex_value(text_[at_++]);
      ++digits;
    }
    if (digits < fewest || code_point > 0x10FFFF) return fail(backslash, message);
    char16_t units_of[2];
    append(units_of, static_cast<std::size_t>(to_utf16(code_point, units_of)));
    return true;
  }

  void skip_blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  // Keeps the fault; whether to read on.
  bool fail(std::size_t where, std::string message) {
    if (faults.size() < most_) faults.push_back({where, std::move(message)});
    ++fault_count;
    return all_;
  }

  std::string_view text_;
  std::u16string* value_;
  const bool all_;
  const std::size_t most_;
  std::size_t at_ = 0;
  std::size_t closing_quote_ = 0;
};

// The score's name in a // comment, in ASCII: what is not printable ASCII
// (line breaks, U+0085, U+2028 and U+2029 among it, which would end the
// comment) is written as a \u or \U escape.
std::string comment_text(std::string_view name) {
  std::string text;
  for_each_code_point(name, [&text](char32_t c) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else if (c < 0x10000) {
      text += "\\u";
      append_hex(text, c, 4);
    } else {
      text += "\\U";
      append_hex(text, c, 8);
    }
  });
  return text;
}

// The score's name in an XML doc comment, in ASCII: markup characters and
// all but printable ASCII as character references; what XML cannot hold
// (control characters) as U+FFFD.
std::string xml_text(std::string_view name) {
  std::string text;
  for_each_code_point(name, [&text](char32_t c) {
    if (c == '&') {
      text += "&amp;";
    } else if (c == '<') {
      text += "&lt;";
    } else if (c == '>') {
      text += "&gt;";
    } else if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      if ((c < 0x20 && c != '\t') || c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
      text += "&#x";
      append_hex(text, c, c < 0x10000 ? 4 : 6);
      text += ';';
    }
  });
  return text;
}

// UTF-16 bytes in UTF-8; U+FFFD for a lone surrogate and a last odd byte,
// as .NET decodes them.
std::string utf8_of_utf16(std::string_view bytes, bool big_endian) {
  std::string text;
  text.reserve(bytes.size());
  utf16_decoder decoder(big_endian);
  const auto put = [&text](char32_t code_point) { append_utf8(text, code_point); };
  decoder.decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), put);
  decoder.finish(put);
  return text;
}

// Windows-1252 bytes in UTF-8, as browsers decode them: Latin-1 but for
// 0x80 to 0x9F, five of which stand for the C1 controls of their value.
std::string utf8_of_windows_1252(std::string_view bytes) {
  static constexpr char16_t high_controls[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    append_utf8(text, byte >= 0x80 && byte < 0xA0 ? high_controls[byte - 0x80] : byte);
  }
  return text;
}

bool fail_encoding(csharp_error& error, const char* message) {
  error.code = error_not_utf8;
  error.message = message;
  error.line = error.column = 0;
  return false;
}

// Sets the error's line, and its column: the UTF-16 units from the start of
// that line to `offset`, plus one (a byte that is not UTF-8 counts as one).
void place(csharp_error& error, std::string_view score, std::size_t line, std::size_t offset) {
  offset = std::min(offset, score.size());
  std::size_t start = score.find_last_of("\r\n", offset == 0 ? 0 : offset - 1);
  start = start == std::string_view::npos || offset == 0 ? 0 : start + 1;
  std::size_t column = 1;
  for_each_code_point(score.substr(start, offset - start),
                      [&column](char32_t c) { column += c >= 0x10000 ? 2 : 1; });
  error.line = line;
  error.column = column;
}

// Whether the score ends inside a block comment, which takes the rest of it;
// `offset` is then its opening slash. The converter's map is made only when
// the score ends inside a comment.
bool open_comment_at(std::string_view score, std::size_t& offset) {
  if (!ends_in_comment(score)) return false;
  const score_map map = lines_of(score);
  const comment_place& last = map.comments().back();
  if (last.what != comment_kind::block) return false;
  offset = last.offset;
  return true;
}

// What a string is given, counted only: how long a text will be, so that
// its string is made that size at once.
class byte_count {
 public:
  std::size_t size() const { return size_; }
  byte_count& operator+=(char) {
    ++size_;
    return *this;
  }
  byte_count& operator+=(std::string_view text) {
    size_ += text.size();
    return *this;
  }

 private:
  std::size_t size_ = 0;
};

// csharp_literals() at the end of `out` (a string, or a byte_count), which
// a C# file is made in without a copy of them.
template <typename Text>
void append_csharp_literals(Text& out, std::u16string_view value, std::string_view indent,
                            std::size_t literal_size) {
  out += '"';
  std::size_t literal_start = out.size();  // where the current literal's text starts
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (out.size() - literal_start >= literal_size) {
      out += literal_end;
      out += indent;
      out += '"';
      literal_start = out.size();
    }
    const char16_t unit = value[i];
    char text[longest_literal_step];
    char* end;
    if (is_high_surrogate(unit) && i + 1 < value.size() && is_low_surrogate(value[i + 1])) {
      // A surrogate pair: the character beyond the BMP that it stands for.
      end = put_escape(text, 'U', code_point_of_pair(unit, value[++i]), 8);
    } else {
      end = put_csharp_unit(text, unit);
    }
    out += std::string_view(text, static_cast<std::size_t>(end - text));
  }
  out += '"';
}

}  // namespace

bool csharp_value_of(std::string_view text, std::u16string& value, std::size_t& error_at,
                     std::string& error) {
  literal_reader reader(text, &value);
  if (reader.run()) return true;
  error_at = reader.faults.front().at;
  error = std::move(reader.faults.front().message);
  return false;
}

std::string csharp_literals(std::u16string_view value, std::string_view indent,
                            std::size_t literal_size) {
  std::string out;
  append_csharp_literals(out, value, indent, literal_size);
  return out;
}

namespace {

// The score's text as C# reads its file: a UTF-16 score decoded into
// `decoded` (UTF-8), a UTF-8 one without its byte order mark. Fails for an
// encoding that C# does not take.
bool text_as_csharp_reads(std::string_view& score, std::string& decoded, csharp_error& error) {
  const score_encoding encoding = encoding_of(score);
  switch (encoding) {
    case score_encoding::utf16_le:
    case score_encoding::utf16_be:
      decoded = utf8_of_utf16(score.substr(2), encoding == score_encoding::utf16_be);
      score = decoded;
      return true;
    case score_encoding::utf16_unmarked:
      return fail_encoding(error,
                           "the score is UTF-16 text without a byte order mark; save it "
                           "as UTF-8, or as UTF-16 with a byte order mark");
    case score_encoding::utf32:
      return fail_encoding(error,
                           "the score is UTF-32 text; save it as UTF-8, or as UTF-16 with a "
                           "byte order mark");
    case score_encoding::utf8:
    default:
      // A byte order mark is no part of the text, as C# and .NET read files.
      if (score.substr(0, 3) == "\xEF\xBB\xBF") score.remove_prefix(3);
      return true;
  }
}

// The warning of a score's text that ends inside a block comment.
bool open_comment_warning(std::string_view score, csharp_error& warning) {
  std::size_t opened = 0;
  if (!open_comment_at(score, opened)) return false;
  warning.code = warning_open_comment;
  warning.message =
      "this block comment is never closed: the rest of the score is no part of the "
      "constant; close it with */";
  place(warning, score, line_of(score, opened), opened);
  return true;
}

// Checks a score's text (as score_text gives it) and its declaration, into
// `value` where given: up to its first fault, or `all` of them (the first
// `most` kept); its warnings where `warnings` is true, and, unless `all`,
// only where it has no fault. A text that is not UTF-8 has that one fault.
// `converted`, where not empty, is the converter's text of `text`.
void check_text(std::string_view text, std::string_view converted, std::u16string* value, bool all,
                std::size_t most, bool warnings, csharp_faults& found) {
  std::size_t bad_byte = 0;
  if (!is_utf8(text, bad_byte)) {
    csharp_error error;
    error.code = error_not_utf8;
    error.message = "the score is not UTF-8 text; save it as UTF-8";
    place(error, text, line_of(text, bad_byte), bad_byte);
    found.errors.push_back(std::move(error));
    found.error_count = 1;
    return;
  }
  std::string made;
  if (converted.empty()) {
    made = convert_score(text);
    converted = made;
  }
  // No UTF-8 byte of the text makes more than one UTF-16 unit: the value
  // fits in that, and is not grown to twice its size.
  if (value != nullptr) value->reserve(converted.size());
  literal_reader reader(converted, value, all, most);
  reader.run();
  found.error_count = reader.fault_count;
  found.characters = reader.units;
  found.literals = reader.literals;
  // Not held beside the map that a place or a warning makes.
  std::string().swap(made);
  if (!reader.faults.empty()) {
    score_map map(text);
    convert_and_map(text, map);
    for (literal_reader::fault& each : reader.faults) {
      csharp_error error;
      error.code = error_no_csharp;
      error.message = std::move(each.message);
      place(error, text, map.line_of_text(each.at), map.offset_of_text(each.at));
      found.errors.push_back(std::move(error));
    }
  }
  csharp_error warning;
  if (warnings && (all || found.error_count == 0) && open_comment_warning(text, warning))
    found.warnings.push_back(std::move(warning));
}

// What make_csharp_source and check_csharp_source share: reads the score as
// `reading` says and checks its declaration up to its first fault, into
// `value` where given. `converted`, where not empty, is the converter's text
// of the score as it is given, which is then not made again.
bool read_score(std::string_view score, std::string_view converted, std::u16string* value,
                csharp_error& error, std::vector<csharp_error>* warnings,
                score_reading reading = score_reading::as_csharp) {
  const std::string_view given = score;
  std::string decoded;  // a score not in UTF-8, in UTF-8
  if (!score_text(score, decoded, error, reading)) return false;
  if (score.data() != given.data() || score.size() != given.size()) converted = {};
  csharp_faults found;
  check_text(score, converted, value, false, 1, warnings != nullptr, found);
  if (found.error_count != 0) {
    error = std::move(found.errors.front());
    return false;
  }
  if (warnings != nullptr)
    warnings->insert(warnings->end(), found.warnings.begin(), found.warnings.end());
  return true;
}

}  // namespace

// A byte order mark for UTF-16 or UTF-32; without one, UTF-16 or UTF-32
// where NUL bytes stand as they do in mostly-ASCII text (every other byte of
// most units, three of every four bytes), as no UTF-8 text has them.
score_encoding encoding_of(std::string_view score) {
  if (score.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
      score.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
    return score_encoding::utf32;
  if (score.substr(0, 2) == "\xFF\xFE") return score_encoding::utf16_le;
  if (score.substr(0, 2) == "\xFE\xFF") return score_encoding::utf16_be;
  const std::size_t sample = std::min(score.size(), encoding_sample_size) / 4 * 4;
  if (sample == 0) return score_encoding::utf8;
  std::size_t utf32_units = 0, half_zero_pairs = 0;
  for (std::size_t i = 0; i < sample; i += 4) {
    const char* unit = score.data() + i;
    bool le = unit[2] == 0 && unit[3] == 0 && unit[0] != 0;
    bool be = unit[0] == 0 && unit[1] == 0 && unit[3] != 0;
    utf32_units += le || be;
    for (int pair = 0; pair < 4; pair += 2)
      half_zero_pairs += (unit[pair] == 0) != (unit[pair + 1] == 0);
  }
  if (utf32_units * 4 == sample) return score_encoding::utf32;
  if (half_zero_pairs * 8 > sample * 3) return score_encoding::utf16_unmarked;  // 3 of 4 pairs
  return score_encoding::utf8;
}

bool score_text(std::string_view& score, std::string& decoded, csharp_error& error,
                score_reading reading) {
  switch (reading) {
    case score_reading::utf16_le:
    case score_reading::utf16_be: {
      const bool big_endian = reading == score_reading::utf16_be;
      const std::string_view mark = big_endian ? "\xFE\xFF" : "\xFF\xFE";
      decoded = utf8_of_utf16(score.substr(score.substr(0, 2) == mark ? 2 : 0), big_endian);
      score = decoded;
      return true;
    }
    case score_reading::windows_1252:
      decoded = utf8_of_windows_1252(score);
      score = decoded;
      return true;
    case score_reading::as_csharp:
    default:
      return text_as_csharp_reads(score, decoded, error);
  }
}

bool unclosed_comment_warning(std::string_view score, csharp_error& warning) {
  std::string decoded;
  csharp_error error;
  return score_text(score, decoded, error) && open_comment_warning(score, warning);
}

bool check_csharp_source(std::string_view score, std::string_view converted, csharp_error& error,
                         std::vector<csharp_error>* warnings) {
  return read_score(score, converted, nullptr, error, warnings);
}

void find_csharp_faults(std::string_view text, std::string_view converted, std::size_t most,
                        csharp_faults& found) {
  check_text(text, converted, nullptr, true, most, true, found);
}

csharp_file_frame frame_of(std::string_view score_name, const csharp_names& names) {
  const bool in_namespace = !names.namespace_name.empty();
  const std::string outer = in_namespace ? "    " : "";
  const std::string access = names.is_public ? "public " : "";
  csharp_file_frame frame;
  std::string& before = frame.before;
  before = "// <auto-generated/>\n// Made by score2cs " SCORE2CS_VERSION " from ";
  before += comment_text(score_name);
  before += ". Edit the score, not this file: a build makes it again.\n\n";
  if (in_namespace) before += "namespace " + csharp_identifier_text(names.namespace_name) + "\n{\n";
  // Public names carry documentation, which GenerateDocumentationFile asks for.
  if (names.is_public)
    before += outer + "/// <summary>Scores made into C# constants by score2cs.</summary>\n";
  before +=
      outer + access + "static partial class " + csharp_identifier_text(names.class_name) + "\n";
  before += outer + "{\n";
  before += outer + "    /// <summary>The score " + xml_text(score_name) +
            ", as score2cs makes it.</summary>\n";
  before += outer + "    " + (names.is_public ? "public" : "internal") + " const string " +
            csharp_identifier_text(names.member_name) + " =\n";
  frame.indent = outer + "        ";
  before += frame.indent;
  frame.after = ";\n" + outer + "}\n";
  if (in_namespace) frame.after += "}\n";
  return frame;
}

bool make_csharp_source(std::string_view score, std::string_view score_name,
                        const csharp_names& names, std::string& source, csharp_error& error,
                        std::vector<csharp_error>* warnings, score_reading reading) {
  std::u16string value;
  if (!read_score(score, {}, &value, error, warnings, reading)) return false;

  const csharp_file_frame frame = frame_of(score_name, names);
  // The literals' size first: the file is made at its size, not grown to
  // twice that (or held twice while it grows).
  byte_count literals;
  append_csharp_literals(literals, value, frame.indent, csharp_literal_size);
  source.reserve(frame.before.size() + literals.size() + frame.after.size());
  source = frame.before;
  append_csharp_literals(source, value, frame.indent, csharp_literal_size);
  source += frame.after;
  return true;
}

}  // namespace score2cs
