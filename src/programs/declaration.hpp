// The program's own texts around the converted score: the prompt, the
// banners, and the declaration's start and end.
#ifndef SCORE2CS_DECLARATION_HPP
#define SCORE2CS_DECLARATION_HPP

#include <string_view>

namespace score2cs {

constexpr std::string_view prompt =
    "paste in your score and then hit RETURN and type CTRL-Z and then CTRL-D followed by "
    "RETURN\n";
constexpr std::string_view start_banner =
    "-------------- C# formatted plovik score start --------------\n";
constexpr std::string_view declaration_start = "string score = \"";
constexpr std::string_view declaration_end = ";";
constexpr std::string_view end_banner =
    "\n-------------- C# formatted plovik score end --------------\n";

}  // namespace score2cs

#endif
