// The console program's --generate: a C# source file for a build.
#ifndef SCORE2CS_GENERATOR_HPP
#define SCORE2CS_GENERATOR_HPP

#include <string>

#include "command_line.hpp"
#include "standard_streams.hpp"

namespace score2cs {

// Reads the whole score from `input` and writes its C# file to the command
// line's output file, or else to `output`. Returns the exit status.
// `input_name` is what a read failure names.
int generate_csharp_file(const command_line& options, standard_input& input,
                         const std::string& input_name, standard_output& output);

}  // namespace score2cs

#endif
