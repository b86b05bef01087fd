// The session and the declaration alone: the score read to its end and
// printed in its frame, with the prompt, the banners and the final read of a
// session.
#ifndef SCORE2CS_SESSION_HPP
#define SCORE2CS_SESSION_HPP

#include <string>

#include "declaration_frame.hpp"
#include "standard_streams.hpp"

namespace score2cs {

// Converts `input` (named `input_name` in messages) and prints it in the
// frame of `form` on `output`; returns the exit status.
int run_session(output_form form, standard_input& input, const std::string& input_name,
                standard_output& output);

}  // namespace score2cs

#endif
