#include "session.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "input_check.hpp"
#include "memory_block.hpp"
#include "program_errors.hpp"
#include "score_buffer.hpp"
#include "score_converter.hpp"
#include "score_lines.hpp"

namespace score2cs {
namespace {

bool write_text(standard_output& output, std::string_view text) {
  return output.write(text.data(), text.size());
}

char* copy(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

// The score converted and printed in its frame, a block at a time: read,
// converted, written, as cat copies. A regular file is streamed: its end is
// known, so the text goes out as it is made, in constant memory, and a small
// one's in one write. Anything else (a terminal, a pipe, a file that standard
// output writes to) is held whole until its end, as the prompt is answered
// there.
int run_session(output_form form, standard_input& input, const std::string& input_name,
                standard_output& output) {
  const declaration_frame frame = frame_of(form);
  if (!frame.prompt.empty() && (!write_text(output, frame.prompt) || !output.flush()))
    return report("standard output", errno);

  const std::size_t block_size = read_block_size(input);
  const bool streaming =
      input.is_regular_file() && !input.is_same_file_as_output() && output.takes_text_in_pieces();
  // A terminal's lines are measured against its limit.
  std::optional<long_line_finder> lines;
  if (input.line_limit() != 0) lines.emplace(input.line_limit());
  std::string clipboard;  // the declaration alone, for a console that copies it
  bool written = false;
  try {
    memory_block block(block_size, true);
    auto* const bytes = reinterpret_cast<unsigned char*>(block.data());
    // A block's text, with the frame's texts around it.
    memory_block room(frame.before.size() + text_room(block_size) + frame.after.size());
    char* const start = room.data();
    score_converter converter;
    if (streaming) {
      // The text waits in `room` until the next block's would not fit.
      char* out = copy(frame.before, start);
      while (const std::size_t count = input.read(bytes, block_size)) {
        if (static_cast<std::size_t>(out - start) + text_room(count) + frame.after.size() >
            room.size()) {
          if (!output.write(start, static_cast<std::size_t>(out - start)))
            return report("standard output", errno);
          out = start;
        }
        out = converter.convert(bytes, count, out);
      }
      out = copy(frame.after, converter.finish(out));
      written = output.write(start, static_cast<std::size_t>(out - start));
    } else {
      score_buffer text;
      text.append(frame.before);
      while (const std::size_t count = input.read(bytes, block_size)) {
        if (lines) lines->take(bytes, count);
        text.append(start,
                    static_cast<std::size_t>(converter.convert(bytes, count, start) - start));
      }
      text.append(start, static_cast<std::size_t>(converter.finish(start) - start));
      text.append(frame.after);
      written = output.write_text(text);
      if (form == output_form::session && output.copies_declaration()) {
        const declaration_frame alone = frame_of(output_form::declaration);
        clipboard = alone.before +
                    text.to_string(frame.before.size(), text.size() - frame.after.size()) +
                    alone.after;
      }
    }
  } catch (const std::bad_alloc&) {
    std::fputs("score2cs: out of memory: the converted score does not fit\n", stderr);
    return exit_failure;
  }
  if (!written || !output.flush()) return report("standard output", errno);
  if (!clipboard.empty() &&
      (!write_text(output, output.copy_declaration(clipboard)) || !output.flush()))
    return report("standard output", errno);

  int status = check_input_end(input, input_name, lines ? lines->line() : 0);

  // The line that the prompt asks for after the score.
  if (form == output_form::session) input.read_final_line();

  if (!output.close()) return report("standard output", errno);
  return status;
}

}  // namespace score2cs
