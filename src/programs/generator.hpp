// The console program's --generate: a C# source file for each score, for
// builds.
#ifndef SCORE2CS_GENERATOR_HPP
#define SCORE2CS_GENERATOR_HPP

#include "command_line.hpp"
#include "standard_streams.hpp"

namespace score2cs {

// Checks every score's names (and that no two give one constant), then reads
// each score and writes its C# file to its output file, or else to `output`.
// Returns the exit status.
int generate_csharp_files(const command_line& options, standard_output& output);

}  // namespace score2cs

#endif
