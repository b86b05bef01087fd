#include "session.hpp"

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "byte_reader.hpp"
#include "input_check.hpp"
#include "program_errors.hpp"
#include "score_buffer.hpp"
#include "score_converter.hpp"
#include "score_lines.hpp"
#include "score_reading.hpp"

namespace score2cs {
namespace {

bool write_text(standard_output& output, std::string_view text) {
  return output.write(text.data(), text.size());
}

// A write to standard output failed while the text was streamed: it stops
// the conversion, since no more of it can go anywhere.
struct output_failed {
  int error_number;
};

// The frame's texts around the converted score, in `text`.
void convert_framed(const declaration_frame& frame, byte_reader& reader, text_buffer& text,
                    conversions_ahead* ahead) {
  text.append(frame.before.data(), frame.before.size());
  convert_score(reader, text, ahead);
  text.append(frame.after.data(), frame.after.size());
}

// The blocks of a score, passed on as they are, with its lines measured
// against a terminal's limit on the way.
class measured_blocks final : public block_source {
 public:
  measured_blocks(block_source& blocks, std::size_t limit) : blocks_(blocks), lines_(limit) {}
  const unsigned char* next_block(std::size_t& count) override {
    const unsigned char* block = blocks_.next_block(count);
    lines_.take(block, count);
    return block;
  }
  // The first line that reached the limit, once the score has ended; 0 for none.
  std::size_t long_line() { return lines_.line(); }

 private:
  block_source& blocks_;
  long_line_finder lines_;
};

}  // namespace

// The score converted and printed in its frame: as a session (the prompt,
// the banners and the final read) or as the declaration alone. A regular
// file is streamed: its end is known, so the text goes out as it is made, in
// constant memory. Anything else (a terminal, a pipe, a file that standard
// output appends to) is held whole until its end, as the prompt is answered
// there. Only when the text goes out differs.
int run_session(output_form form, standard_input& input, const std::string& input_name,
                standard_output& output, reading_choice choice) {
  const declaration_frame frame = frame_of(form);
  if (!frame.prompt.empty() && (!write_text(output, frame.prompt) || !output.flush()))
    return report("standard output", errno);

  // The conversion skips comments silently: they may go before it.
  score_reading reading(input, choice, true);
  // A terminal's lines are measured against its limit.
  std::optional<measured_blocks> measured;
  if (input.line_limit() != 0) measured.emplace(reading.blocks(), input.line_limit());
  byte_reader reader(measured ? static_cast<block_source&>(*measured) : reading.blocks());
  const bool streaming =
      input.is_regular_file() && !input.is_same_file_as_output() && output.takes_text_in_pieces();
  std::string clipboard;  // the declaration alone, for a console that copies it
  bool written = false;
  try {
    if (streaming) {
      streamed_buffer text(
          [&output](const char* bytes, std::size_t count) {
            if (!output.write(bytes, count)) throw output_failed{errno};
          },
          reading.text_chunk_size());
      convert_framed(frame, reader, text, measured ? nullptr : reading.conversions());
      written = text.write_rest_to(
          [&output](const char* bytes, std::size_t count) { return output.write(bytes, count); });
    } else {
      score_buffer text;
      convert_framed(frame, reader, text, measured ? nullptr : reading.conversions());
      written = output.write_text(text);
      if (form == output_form::session && output.copies_declaration()) {
        const declaration_frame alone = frame_of(output_form::declaration);
        clipboard = alone.before +
                    text.to_string(frame.before.size(), text.size() - frame.after.size()) +
                    alone.after;
      }
    }
  } catch (const output_failed& failure) {
    return report("standard output", failure.error_number);
  } catch (const std::bad_alloc&) {
    std::fputs("score2cs: out of memory: the converted score does not fit\n", stderr);
    return exit_failure;
  }
  if (!written || !output.flush()) return report("standard output", errno);
  if (!clipboard.empty() &&
      (!write_text(output, output.copy_declaration(clipboard)) || !output.flush()))
    return report("standard output", errno);

  int status = check_input_end(input, input_name, measured ? measured->long_line() : 0);

  // The line that the prompt asks for after the score.
  if (form == output_form::session) input.read_final_line();

  if (!output.close()) return report("standard output", errno);
  return status;
}

}  // namespace score2cs
