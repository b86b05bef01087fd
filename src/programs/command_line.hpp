// The command line: what to do, where the score comes from, and for
// --generate which C# files to make of which scores.
#ifndef SCORE2CS_COMMAND_LINE_HPP
#define SCORE2CS_COMMAND_LINE_HPP

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "csharp_names.hpp"
#include "version.hpp"

namespace score2cs {

constexpr std::string_view version_text = "score2cs " SCORE2CS_VERSION "\n";
extern const std::string_view usage_text;

enum class program_action {
  session,      // the prompt, the banners around the declaration, the final read
  declaration,  // the declaration alone and a line feed
  csharp_file,  // a complete C# source file for each score
  help,
  version,
};

// One score that --generate makes a C# file of.
struct score_job {
  std::string score_file;   // empty: standard input
  std::string item;         // its name in the C# file and in messages; empty: score_file
  std::string output_file;  // empty: standard output
  requested_names names;
};

struct command_line {
  program_action action = program_action::session;
  std::string score_file;       // empty: standard input (not for --generate)
  std::vector<score_job> jobs;  // --generate: one at least
  // --msbuild: errors in MSBuild's form, speaking of this project's Score
  // items and their metadata rather than of options.
  std::string msbuild_project;
};

// Reads a response file's text into `text`; false, with errno set, when it
// cannot be read.
using response_file_reader = std::function<bool(const std::string& path, std::string& text)>;

// The arguments of a response file: one a line, each line ended by a line
// feed (but perhaps the last), a carriage return before it dropped, and a
// UTF-8 byte order mark at the start dropped. Nothing else is special.
std::vector<std::string> response_file_arguments(std::string_view text);

// Reads the arguments that follow the program's name; `@FILE`, where an
// option may stand, stands for FILE's arguments. Returns false on a usage
// error, with `error` set to a one-line message.
bool parse_command_line(const std::vector<std::string>& arguments, command_line& result,
                        std::string& error, const response_file_reader& read_response_file);

}  // namespace score2cs

#endif
