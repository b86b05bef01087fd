// How the end of the score's input is checked, in every mode: a read that
// failed, and a line that a terminal may have cut.
#ifndef SCORE2CS_INPUT_CHECK_HPP
#define SCORE2CS_INPUT_CHECK_HPP

#include <cstddef>
#include <string>

#include "score_map.hpp"
#include "standard_streams.hpp"

namespace score2cs {

// Reports on standard error what went wrong with `input`, named
// `input_name`, whose `size` bytes the converter mapped into `lines` (null
// where the input has no line limit). Returns the exit status: 0 when all is
// well.
int check_input_end(const standard_input& input, const std::string& input_name,
                    const score_map* lines, std::size_t size);

}  // namespace score2cs

#endif
