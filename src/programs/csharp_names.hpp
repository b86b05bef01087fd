// The names a generated C# file gives: what counts as an identifier, the
// member name made of a score file's name, and the checks that a score's
// names pass before its C# file is made.
#ifndef SCORE2CS_CSHARP_NAMES_HPP
#define SCORE2CS_CSHARP_NAMES_HPP

#include <string>
#include <string_view>

namespace score2cs {

// What a generated C# file declares: `access const string member` in the
// static partial class `class_name`, inside `namespace_name` unless it is
// empty.
struct csharp_names {
  std::string namespace_name;
  std::string class_name = "Scores";
  std::string member_name;
  bool is_public = false;
};

// The names of one score as they were asked for, before any check: empty
// member_name means the default one, made of score_file (Score for standard
// input).
struct requested_names {
  std::string namespace_name;
  std::string class_name = "Scores";
  std::string member_name;
  std::string access = "internal";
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

// Checks `requested` and fills `names` for a score read from `score_file`
// (empty: standard input). Returns the first fault in the order above.
name_fault resolve_names(const requested_names& requested, const std::string& score_file,
                         csharp_names& names);

// The constant's full name as C# compares it (`App.Scores.Tune`), with the
// @ of a verbatim identifier taken off, so that `@Tune` and `Tune` are one.
std::string constant_name(const csharp_names& names);

// An identifier as score2cs accepts one: ASCII letters, digits and
// underscores, not starting with a digit, where any non-ASCII character
// (valid UTF-8) counts as a letter; not one of C#'s reserved keywords,
// unless written with a leading @ (`@class`).
bool is_csharp_identifier(std::string_view name);

// Identifiers joined by dots (`My.App`).
bool is_csharp_namespace(std::string_view name);

// The file's name without its folder and its last extension, in PascalCase:
// the runs of ASCII letters, digits and non-ASCII characters, each with its
// first ASCII letter in upper case, joined (`music/my-tune 2.score` gives
// `MyTune2`), with an underscore in front when it starts with a digit. Empty
// when the name holds none of those.
std::string member_name_of_file(std::string_view path);

}  // namespace score2cs

#endif
