// The program's own texts around the converted score: the prompt, the
// banners, and the declaration's start and end. One frame for each form of
// output; every form, and the clipboard, takes its texts from here.
#ifndef SCORE2CS_DECLARATION_FRAME_HPP
#define SCORE2CS_DECLARATION_FRAME_HPP

#include <string>
#include <string_view>

namespace score2cs {

enum class output_form {
  session,           // the prompt, then the declaration between the banners
  declaration_line,  // the declaration alone and a line feed (--declaration)
  declaration,       // the declaration alone: the page and the clipboard
};

struct declaration_frame {
  std::string_view prompt;  // written before the score is read; may be empty
  std::string before;       // what stands before the converted text
  std::string after;        // ...and after it
};

declaration_frame frame_of(output_form form);

}  // namespace score2cs

#endif
