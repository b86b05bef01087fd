// The command line: what to do, where the score comes from, and how a
// generated C# file names what it declares.
#ifndef SCORE2CS_COMMAND_LINE_HPP
#define SCORE2CS_COMMAND_LINE_HPP

#include <string>
#include <string_view>
#include <vector>

namespace score2cs {

constexpr std::string_view version_text = "score2cs " SCORE2CS_VERSION "\n";
extern const std::string_view usage_text;

enum class program_action {
  session,      // the prompt, the banners around the declaration, the final read
  declaration,  // the declaration alone and a line feed
  csharp_file,  // a complete C# source file
  help,
  version,
};

// What a generated C# file declares: `access const string member` in the
// static partial class `class_name`, inside `namespace_name` unless it is
// empty.
struct csharp_names {
  std::string namespace_name;
  std::string class_name = "Scores";
  std::string member_name;
  bool is_public = false;
};

struct command_line {
  program_action action = program_action::session;
  std::string score_file;   // empty: standard input
  std::string output_file;  // empty: standard output (C# files only)
  csharp_names names;
};

// Reads the arguments that follow the program's name. Returns false on a
// usage error, with `error` set to a one-line message.
bool parse_command_line(const std::vector<std::string>& arguments, command_line& result,
                        std::string& error);

}  // namespace score2cs

#endif
