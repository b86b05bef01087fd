// The names a generated C# file gives: what counts as an identifier, as C#
// and Roslyn have it, the member name made of a score file's name, the
// defaults, and the checks that a score's names pass before its C# file is
// made.
#ifndef SCORE2CS_CSHARP_NAMES_HPP
#define SCORE2CS_CSHARP_NAMES_HPP

#include <string>
#include <string_view>

namespace score2cs {

// The names a score gets where none is asked for: its class, its access,
// and its member when it comes from standard input.
constexpr std::string_view default_class_name = "Scores";
constexpr std::string_view default_access = "internal";
constexpr std::string_view standard_input_member = "Score";

// What a generated C# file declares: `access const string member` in the
// static partial class `class_name`, inside `namespace_name` unless it is
// empty. Names are UTF-8.
struct csharp_names {
  std::string namespace_name;
  std::string class_name{default_class_name};
  std::string member_name;
  bool is_public = false;
};

// The names of one score as they were asked for, before any check: empty
// member_name means the default one, made of score_file
// (standard_input_member for standard input).
struct requested_names {
  std::string namespace_name;
  std::string class_name{default_class_name};
  std::string member_name;
  std::string access{default_access};
};

// Which of a score's names fails, and how.
enum class name_fault {
  none,
  bad_namespace,      // namespace_name is not identifiers joined by dots
  bad_class,          // class_name is not an identifier
  bad_member,         // member_name is not an identifier
  bad_access,         // access is neither internal nor public
  no_default_member,  // no identifier can be made of the score file's name
  member_is_class,    // C# gives no member its class's name
};

// Why a name is no identifier.
struct name_flaw {
  enum class kind {
    none,
    empty,          // no character
    empty_part,     // in a namespace: a dot at an end or beside another
    not_utf8,       // bytes that are not UTF-8
    bad_start,      // code_point may stand in an identifier, but not first
    bad_character,  // code_point may stand nowhere in an identifier
    keyword,        // a reserved keyword without its @
  };
  kind what = kind::none;
  char32_t code_point = 0;
  std::string keyword;
};

// The flaw in words, after "'x' is not a C# identifier: ": "U+00A0, a space
// separator, cannot stand in one".
std::string flaw_words(const name_flaw& flaw);

// Checks `requested` and fills `names` for a score read from `score_file`
// (empty: standard input). Returns the first fault in the order above, with
// `flaw` saying what is wrong with a bad name.
name_fault resolve_names(const requested_names& requested, const std::string& score_file,
                         csharp_names& names, name_flaw& flaw);

// The constant's full name as C# compares it (`App.Scores.Tune`): the @ of
// a verbatim identifier and format characters (Cf), which C# ignores in
// identifiers, taken off, so that `@Tune` and `Tune` are one.
std::string constant_name(const csharp_names& names);

// An identifier as C# takes one (UTF-8): a letter (Lu, Ll, Lt, Lm, Lo, Nl)
// or an underscore, then those, Mn, Mc, Nd, Pc and Cf; letters of the BMP
// only, as Roslyn reads UTF-16 units. Not one of C#'s reserved keywords,
// unless written with a leading @ (`@class`). False with `flaw` set when it
// is none.
bool is_csharp_identifier(std::string_view name, name_flaw& flaw);
bool is_csharp_identifier(std::string_view name);

// Identifiers joined by dots (`My.App`).
bool is_csharp_namespace(std::string_view name, name_flaw& flaw);
bool is_csharp_namespace(std::string_view name);

// The file's name without its folder and its last extension, in PascalCase:
// each character that cannot stand in an identifier, and the underscore,
// separates words; the first letter of each word goes to upper case where it
// has one (`music/über café 2.score` gives `ÜberCafé2`). An underscore goes
// in front when the name starts with what may not start one (a digit, a
// mark). Empty when the name holds nothing that can stand in an identifier.
std::string member_name_of_file(std::string_view path);

// `name` as it stands in C# source, in ASCII: each character beyond ASCII as
// a \uXXXX escape, which C# reads as that character in an identifier.
std::string csharp_identifier_text(std::string_view name);

}  // namespace score2cs

#endif
