// The names a generated C# file gives: what counts as an identifier, and the
// member name made of a score file's name.
#ifndef SCORE2CS_CSHARP_NAMES_HPP
#define SCORE2CS_CSHARP_NAMES_HPP

#include <string>
#include <string_view>

namespace score2cs {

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
