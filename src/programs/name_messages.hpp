// What the command line says of a score's names that fail: one home for
// those words, which --generate prints and the page shows beside its fields.
#ifndef SCORE2CS_NAME_MESSAGES_HPP
#define SCORE2CS_NAME_MESSAGES_HPP

#include <string>

#include "csharp_names.hpp"

namespace score2cs {

// The message for `fault` of `names`, asked for a score read from
// `score_file` (empty: standard input), in the words of the options
// ("--class: '1x' is not a C# identifier: U+0031, ..."). `flaw` says what is
// wrong with a refused name; `made` holds the names as far as they were made.
std::string option_message(const requested_names& names, const std::string& score_file,
                           name_fault fault, const name_flaw& flaw, const csharp_names& made);

}  // namespace score2cs

#endif
