// A complete C# source file for a score, for builds: the value that the
// score's declaration has in C#, as one constant.
#ifndef SCORE2CS_CSHARP_SOURCE_HPP
#define SCORE2CS_CSHARP_SOURCE_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csharp_names.hpp"

namespace score2cs {

// Why a score cannot be made into C#, or what in it a warning is about: the
// score's line (counted from 1, a CR LF, a lone CR or a lone LF ending each)
// and column (counted from 1 in UTF-16 units, as the C# compiler counts
// them; 0 where no column is known), a code and a message. Line 0: the
// whole score.
struct csharp_error {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string_view code;
  std::string message;
};

constexpr std::string_view error_not_utf8 = "S2C001";
constexpr std::string_view error_no_csharp = "S2C002";
constexpr std::string_view warning_open_comment = "S2C005";

// How a score's bytes are read: as C# reads a file (UTF-16 after a byte
// order mark, LE or BE; else UTF-8, its byte order mark dropped), or in an
// encoding asked for (UTF-16 without a mark, Windows-1252 as browsers read
// it).
enum class score_reading { as_csharp, utf16_le, utf16_be, windows_1252 };

// The score's text in UTF-8, as `reading` reads it: `score` itself (less a
// UTF-8 byte order mark), or else `decoded`, which `score` then views (a
// lone surrogate and a last odd byte of UTF-16 become U+FFFD, as .NET
// decodes them). Read as C# reads files, UTF-16 without a byte order mark
// and UTF-32 fail (S2C001, line 0) and name themselves. Whether the text is
// UTF-8 is not checked here.
bool score_text(std::string_view& score, std::string& decoded, csharp_error& error,
                score_reading reading = score_reading::as_csharp);

// Makes `source`, the C# file for `score`, named `score_name` in its
// comments. A score that starts with a UTF-16 byte order mark (LE or BE) is
// read as UTF-16, as the C# compiler reads such a file; any other as UTF-8,
// its byte order mark dropped. Fails for a score that is neither, or whose
// declaration would not compile (a backslash that starts no C# escape
// sequence, say). What it makes but warns of (a block comment never closed,
// which takes the rest of the score) goes to `warnings`, where given.
// `reading` may ask for another encoding.
bool make_csharp_source(std::string_view score, std::string_view score_name,
                        const csharp_names& names, std::string& source, csharp_error& error,
                        std::vector<csharp_error>* warnings = nullptr,
                        score_reading reading = score_reading::as_csharp);

// The warning that make_csharp_source gives `score` where it ends inside a
// block comment; false where it does not.
bool unclosed_comment_warning(std::string_view score, csharp_error& warning);

// Whether make_csharp_source would make `score`'s file, without making it:
// the same fault and warnings. `converted`, where the caller has it, is the
// converter's text of `score` (empty: it is made here).
bool check_csharp_source(std::string_view score, std::string_view converted, csharp_error& error,
                         std::vector<csharp_error>* warnings = nullptr);

// Every fault of a score's text that check_csharp_source gives the first
// of, and its warnings: the check reads on after each fault (past a bad
// escape, or a quote that ended a literal early), as the rest of the
// score would read. A text that is not UTF-8 has that one fault.
struct csharp_faults {
  std::vector<csharp_error> errors;  // the first ones, in the score's order
  std::size_t error_count = 0;       // all of them
  std::vector<csharp_error> warnings;
  // The declaration's value, in UTF-16 units as C# counts a string's
  // characters, and its literals joined by +.
  std::uint64_t characters = 0, literals = 0;
};

// Finds the faults of `text` (a score's text as score_text gives it),
// keeping the first `most` errors. `converted`, where the caller has it, is
// the converter's text of `text` (empty: it is made here).
void find_csharp_faults(std::string_view text, std::string_view converted, std::size_t most,
                        csharp_faults& found);

// The value that the converted text (a declaration's body, from the first
// literal's text to the last one's closing quote) has in C#, in UTF-16. On
// failure returns false with `error_at` set to the offset in `text` of what
// C# would reject, and `error` to why.
bool csharp_value_of(std::string_view text, std::u16string& value, std::size_t& error_at,
                     std::string& error);

// `value` as C# string literals joined by +, in ASCII: \u escapes stand for
// every character that is not printable ASCII, so the file reads the same in
// any encoding. A literal ends after at most `literal_size` bytes.
constexpr std::size_t csharp_literal_size = 16384;
std::string csharp_literals(std::u16string_view value, std::string_view indent,
                            std::size_t literal_size = csharp_literal_size);

}  // namespace score2cs

#endif
