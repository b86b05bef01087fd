// How the end of the score's input is checked, in every mode: a read that
// failed, and a line that a terminal may have cut.
#ifndef SCORE2CS_INPUT_CHECK_HPP
#define SCORE2CS_INPUT_CHECK_HPP

#include <cstddef>
#include <string>

#include "standard_streams.hpp"

namespace score2cs {

// Reports on standard error what went wrong with `input`, named
// `input_name`: a failed read, or `long_line`, the first line that reached
// the input's line limit (0 for none; long_line_finder finds it). Returns
// the exit status: 0 when all is well.
int check_input_end(const standard_input& input, const std::string& input_name,
                    std::size_t long_line);

}  // namespace score2cs

#endif
