// The page's entry point: the converter on a score held in memory, and the
// line that the page shows under the declaration. Plain C functions, so that
// the page's script can call them in WebAssembly.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "csharp_limits.hpp"
#include "csharp_names.hpp"
#include "csharp_source.hpp"
#include "csharp_source_parts.hpp"
#include "declaration_frame.hpp"
#include "name_messages.hpp"
#include "program_errors.hpp"
#include "score_map.hpp"
#include "utf8.hpp"

namespace {

using comment_kind = score2cs::comment_kind;

// The declaration is held as the converter's text and the frame around it,
// never joined: the page joins them where it needs the whole, and a large
// score's text is not copied again here.
struct conversion {
  score2cs::declaration_frame frame = score2cs::frame_of(score2cs::output_form::declaration);
  std::string_view score;  // where the caller holds the score
  // The converter's text.
  std::string text;
  std::size_t line_feeds = 0;  // in the whole declaration
  std::string summary;
  bool utf8 = true;
};

conversion last;

// What the last score2cs_make_csharp gave: the C# file, or why there is none.
struct csharp_file {
  std::string source;
  std::string message;           // a refused name in the console's words, or the score's fault
  const char* field = "";        // the option of a refused name: "class"
  score2cs::csharp_error fault;  // the score's fault, with its line and column
  std::vector<score2cs::csharp_error> warnings;  // what C# takes but the author may not mean
};

csharp_file made;

// The last score read by score2cs_read_score: its text as C# reads it (the
// bytes given, or `decoded`), what the page converts of it (the same, but
// for a UTF-8 byte order mark, which the console keeps as text), and its
// fault where it has no text.
struct score_read {
  std::string decoded;
  std::string_view text, shown;
  score2cs::csharp_error fault;
  bool readable = true;
};

score_read read;

// What the last score2cs_check_csharp found: its errors (the first
// `most_listed`), then its warnings; and how many there are in all.
constexpr std::size_t most_listed = 100;
std::vector<score2cs::csharp_error> found;
std::size_t found_errors = 0, found_total = 0;

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

const char* kind_name(comment_kind what) {
  return what == comment_kind::line ? "line" : "block";
}

// "dropped a block comment on line 3 and a line comment on line 4", or for
// many comments, how many of each kind and where the first one stands.
std::string dropped(const score2cs::score_map& map) {
  const auto& comments = map.comments();
  if (comments.empty()) return "no comments";
  constexpr std::size_t listed = 3;
  if (comments.size() <= listed) {
    std::string text = "dropped ";
    for (std::size_t i = 0; i < comments.size(); ++i) {
      if (i != 0) text += i + 1 == comments.size() ? " and " : ", ";
      text += std::string("a ") + kind_name(comments[i].what) + " comment on line " +
              std::to_string(map.line_of(comments[i].offset));
    }
    return text;
  }
  std::size_t line_comments = 0;
  for (std::size_t i = 0; i < comments.size(); ++i)
    line_comments += comments[i].what == comment_kind::line;
  return "dropped " + counted(comments.size(), "comment", "comments") + " (" +
         std::to_string(line_comments) + " line, " +
         std::to_string(comments.size() - line_comments) + " block), the first on line " +
         std::to_string(map.line_of(comments.front().offset));
}

// The option, and the page's field, of a refused name.
const char* refused_field(score2cs::name_fault fault) {
  switch (fault) {
    case score2cs::name_fault::bad_namespace:
      return "namespace";
    case score2cs::name_fault::bad_class:
      return "class";
    case score2cs::name_fault::bad_access:
      return "access";
    default:
      return "member";
  }
}

}  // namespace

extern "C" {

// Converts the `size` bytes at `score`; the results below hold until the next
// call.
void score2cs_convert(const unsigned char* score, std::size_t size) {
  last.text = std::string();  // the last text goes before the next one is made
  last.score = std::string_view(reinterpret_cast<const char*>(score), size);
  // The summary asks for lines and comments alone; the faults' places come
  // from a map of their own.
  score2cs::score_map map(last.score, false);
  last.text = score2cs::convert_and_map(last.score, map);
  const std::string_view parts[] = {last.frame.before, last.text, last.frame.after};
  score2cs::utf8_validator check;
  std::size_t size_out = 0;
  last.line_feeds = 0;
  for (std::string_view part : parts) {
    check.take(part.data(), part.size());
    last.line_feeds += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
    size_out += part.size();
  }
  last.utf8 = check.valid();

  last.summary = counted(map.line_count(), "line", "lines") + " in, " +
                 counted(last.line_feeds + 1, "literal", "literals") + " out; " + dropped(map) +
                 "; " + counted(size, "byte", "bytes") + " in, " +
                 counted(size_out, "byte", "bytes") + " out";
}

// The declaration as the console program prints it between the banners: its
// start (NUL-terminated), the converted text (`size` bytes, which may hold
// NUL) and its end (NUL-terminated), one after the other.
const char* score2cs_declaration_start() {
  return last.frame.before.c_str();
}
const char* score2cs_declaration_text() {
  return last.text.data();
}
std::size_t score2cs_declaration_text_size() {
  return last.text.size();
}
const char* score2cs_declaration_end() {
  return last.frame.after.c_str();
}
// The line feeds in the whole declaration.
std::size_t score2cs_declaration_line_feeds() {
  return last.line_feeds;
}
// 1 when the declaration is valid UTF-8, 0 when it is not.
int score2cs_declaration_is_utf8() {
  return last.utf8 ? 1 : 0;
}
// The line under the declaration, UTF-8 and NUL-terminated.
const char* score2cs_summary() {
  return last.summary.c_str();
}

// The names that --generate gives where none is asked for: the class, the
// access, and the member of a score typed rather than read from a file. The
// page's fields start from them.
const char* score2cs_default_class() {
  return score2cs::default_class_name.data();
}
const char* score2cs_default_access() {
  return score2cs::default_access.data();
}
const char* score2cs_standard_input_member() {
  return score2cs::standard_input_member.data();
}

// Reads the `size` bytes at `score`, which must stay there until the next
// call, as `reading` says (0: as --generate reads a score file, UTF-16 after
// a byte order mark and UTF-8 else; 1: UTF-16 LE; 2: UTF-16 BE; 3:
// Windows-1252). Returns 0 when the page converts the bytes as they are
// (UTF-8), 1 when it converts their text in UTF-8 (score2cs_read_text), 2
// for UTF-16 without a byte order mark and 3 for UTF-32, which have no text
// here (score2cs_check_csharp gives the fault).
int score2cs_read_score(const unsigned char* score, std::size_t size, int reading) {
  read = score_read();
  read.text = std::string_view(reinterpret_cast<const char*>(score), size);
  const std::string_view given = read.text;
  if (!score2cs::score_text(read.text, read.decoded, read.fault,
                            static_cast<score2cs::score_reading>(reading))) {
    read.readable = false;
    read.text = read.shown = {};
    return score2cs::encoding_of(given) == score2cs::score_encoding::utf32 ? 3 : 2;
  }
  const bool as_given = read.text.data() + read.text.size() == given.data() + given.size();
  read.shown = as_given ? given : read.text;
  return as_given ? 0 : 1;
}
// The text that score2cs_read_score read, in UTF-8 (`size` bytes).
const char* score2cs_read_text() {
  return read.shown.data();
}
std::size_t score2cs_read_text_size() {
  return read.shown.size();
}

// Makes the C# file that `score2cs --generate` makes of the `size` bytes at
// `score`, read as `reading` says (as score2cs_read_score), with the same
// names and checks: `score_file` is the score's file name (empty for typed
// text, which --generate reads as standard input), and each name is as its
// option gives it (an empty `member_name`: the default one). Returns 0 when the file is made, 1
// when a name is refused and 2 when the score cannot become C#; the results below hold until the
// next call.
int score2cs_make_csharp(const unsigned char* score, std::size_t size, int reading,
                         const char* score_file, const char* namespace_name, const char* class_name,
                         const char* member_name, const char* access) {
  made = csharp_file();
  score2cs::requested_names requested;
  requested.namespace_name = namespace_name;
  requested.class_name = class_name;
  requested.member_name = member_name;
  requested.access = access;
  const std::string file = score_file;
  score2cs::csharp_names names;
  score2cs::name_flaw flaw;
  score2cs::name_fault fault = score2cs::resolve_names(requested, file, names, flaw);
  if (fault != score2cs::name_fault::none) {
    made.message = score2cs::option_message(requested, file, fault, flaw, names);
    made.field = refused_field(fault);
    return 1;
  }
  const std::string_view text(reinterpret_cast<const char*>(score), size);
  const std::string_view name = file.empty() ? score2cs::standard_input_name : file;
  if (!score2cs::make_csharp_source(text, name, names, made.source, made.fault, &made.warnings,
                                    static_cast<score2cs::score_reading>(reading))) {
    made.message = made.fault.message;
    return 2;
  }
  return 0;
}
// Every fault that --generate would find of the score that
// score2cs_read_score read last, and that score2cs_convert converted (both
// must still be where they were), and its warnings, those of the compilers'
// limits too: errors first, in the score's order, the first `most_listed`;
// then warnings. Returns how many there are in all; each one's place, code
// and message as below. It takes the declaration's text that
// score2cs_convert made rather than converting the score again.
std::size_t score2cs_check_csharp() {
  found.clear();
  if (!read.readable) {
    found.push_back(read.fault);
    found_errors = found_total = 1;
    return found_total;
  }
  score2cs::csharp_faults faults;
  const bool converted =
      read.text.data() == last.score.data() && read.text.size() == last.score.size();
  score2cs::find_csharp_faults(
      read.text, converted ? std::string_view(last.text) : std::string_view(), most_listed, faults);
  found = std::move(faults.errors);
  found_errors = found.size();
  found_total = faults.error_count;
  const std::string limit =
      score2cs::csharp_string_warning("the string", faults.characters, faults.literals);
  if (!limit.empty()) {
    score2cs::csharp_error warning;
    warning.code = score2cs::warning_string_limit;
    warning.message = limit;
    faults.warnings.push_back(std::move(warning));
  }
  found_total += faults.warnings.size();
  found.insert(found.end(), faults.warnings.begin(), faults.warnings.end());
  return found_total;
}
// How many faults score2cs_check_csharp lists (at most `most_listed`
// errors, and every warning), and of each one: 1 for a warning, 0 for an
// error; its line and column (counted from 1, the column in UTF-16 units as
// C# counts it; 0 where there is none: line 0 is the whole score); its code
// and message, UTF-8 and NUL-terminated.
std::size_t score2cs_fault_count() {
  return found.size();
}
int score2cs_fault_is_warning(std::size_t index) {
  return index >= found_errors ? 1 : 0;
}
std::size_t score2cs_fault_line(std::size_t index) {
  return found.at(index).line;
}
std::size_t score2cs_fault_column(std::size_t index) {
  return found.at(index).column;
}
const char* score2cs_fault_code(std::size_t index) {
  return found.at(index).code.data();
}
const char* score2cs_fault_message(std::size_t index) {
  return found.at(index).message.c_str();
}

const char* score2cs_csharp_source() {
  return made.source.data();
}
std::size_t score2cs_csharp_source_size() {
  return made.source.size();
}
// Why the last C# file was not made, UTF-8 and NUL-terminated.
const char* score2cs_csharp_message() {
  return made.message.c_str();
}
// The option whose name was refused ("namespace", "class", "member" or
// "access"), when score2cs_make_csharp returned 1; else empty.
const char* score2cs_csharp_refused_field() {
  return made.field;
}
// The score's fault: its line and column (counted from 1, the column as C#
// counts it; 0 where unknown) and its code ("S2C002").
std::size_t score2cs_csharp_fault_line() {
  return made.fault.line;
}
std::size_t score2cs_csharp_fault_column() {
  return made.fault.column;
}
const char* score2cs_csharp_fault_code() {
  return made.fault.code.data();
}
// The warnings of the last C# file made (a block comment never closed): how
// many, and each one's line, column, code and message.
std::size_t score2cs_csharp_warning_count() {
  return made.warnings.size();
}
std::size_t score2cs_csharp_warning_line(std::size_t index) {
  return made.warnings.at(index).line;
}
std::size_t score2cs_csharp_warning_column(std::size_t index) {
  return made.warnings.at(index).column;
}
const char* score2cs_csharp_warning_code(std::size_t index) {
  return made.warnings.at(index).code.data();
}
const char* score2cs_csharp_warning_message(std::size_t index) {
  return made.warnings.at(index).message.c_str();
}

// 1 when the `size` bytes at `score` look like a binary file rather than
// text: in its first MiB (where a binary file shows what it is), a NUL byte,
// or more than one byte in eight a control character that text does not use.
int score2cs_looks_binary(const unsigned char* score, std::size_t size) {
  constexpr std::size_t looked_at = std::size_t{1} << 20;
  if (size > looked_at) size = looked_at;
  std::size_t controls = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = score[i];
    if (byte == 0) return 1;
    controls += byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' &&
                byte != '\r' && byte != 0x1B;
  }
  return controls > size / 8 ? 1 : 0;
}
}
