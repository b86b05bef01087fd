// Fuzzes the converter with properties that hold for every score: every
// kernel this processor runs converts it as the scalar machine does, whole
// and in pieces that carry the state from call to call; the mapped
// conversion gives the same text, and its map the score's lines; the text
// is well-formed C# literals, and for scores without comments decodes to the
// score's lines. And --generate's C# file: made for every UTF-8 score whose
// literals C# reads, with literals that read back exactly.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "csharp_source.hpp"
#include "score_converter.hpp"
#include "score_map.hpp"
#include "text_kernels.hpp"

namespace {

void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

void require_of(bool holds, const char* kernel, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: the %s kernel %s\n", kernel, property);
  std::abort();
}

// The sizes of the pieces that the score comes in, from a generator seeded
// from the score itself: mostly a few bytes (none too), now and then enough
// for the vector windows.
class piece_sizes {
 public:
  explicit piece_sizes(std::string_view score) : state_(score.size() + 1) {
    for (unsigned char byte : score.substr(0, 8))
      state_ = state_ * 131 + byte;
  }
  std::size_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const auto roll = static_cast<std::size_t>(state_ >> 33);
    return roll % 4 == 0 ? 192 + roll / 4 % 320 : roll / 4 % 17;
  }

 private:
  std::uint64_t state_;
};

bool same_state(const score2cs::machine_state& a, const score2cs::machine_state& b) {
  return a.where == b.where && a.at_line_start == b.at_line_start &&
         a.separator_held == b.separator_held && a.wrote_text == b.wrote_text;
}

// The score in pieces through `kernel` and through the machine side by
// side, in rooms of text_room(size) each: every piece's text and the state
// after it alike, and the end's. Returns the machine's text, pieces joined.
std::string convert_in_pieces_alike(std::string_view score,
                                    const score2cs::named_text_kernel& kernel) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(score.data());
  std::vector<char> room(score2cs::text_room(score.size()));
  std::vector<char> machine_room(room.size());
  score2cs::machine_state state, machine;
  std::string text;
  piece_sizes sizes(score);
  for (std::size_t at = 0, count; at < score.size(); at += count) {
    count = std::min(sizes.next(), score.size() - at);
    char* end = kernel.run(state, bytes + at, bytes + at + count, room.data());
    char* machine_end =
        score2cs::run_machine(machine, bytes + at, bytes + at + count, machine_room.data());
    require_of(std::equal(room.data(), end, machine_room.data(), machine_end) &&
                   same_state(state, machine),
               kernel.name, "converts each piece as the machine does, state carried across");
    text.append(machine_room.data(), machine_end);
  }
  char* end = score2cs::finish_machine(state, room.data());
  char* machine_end = score2cs::finish_machine(machine, machine_room.data());
  require_of(std::equal(room.data(), end, machine_room.data(), machine_end), kernel.name,
             "ends as the machine does");
  text.append(machine_room.data(), machine_end);
  return text;
}

// The values of the C# literals that `text` holds (the declaration puts a
// double quote in front of it), checking their form on the way.
std::vector<std::string> decode_literals(const std::string& text) {
  require(text.find('\r') == std::string::npos, "no carriage return in the text");
  std::vector<std::string> values;
  if (text == "\"") return values;
  std::string source = "\"" + text;
  std::size_t begin = 0;
  for (;;) {
    std::size_t line_end = source.find('\n', begin);
    bool last = line_end == std::string::npos;
    std::string_view line(source.data() + begin, (last ? source.size() : line_end) - begin);
    std::string_view closing = last ? "\"" : "\" +";
    require(line.size() >= 1 + closing.size() && line.front() == '"' &&
                line.substr(line.size() - closing.size()) == closing,
            "each output line is one literal, followed by a plus sign on all but the last");
    std::string_view body = line.substr(1, line.size() - 1 - closing.size());
    require(!body.empty() && body.back() == ' ', "every literal ends with a space");
    std::string value;
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '"') {
        require(i > 0 && body[i - 1] == '\\', "every double quote is escaped");
        value.back() = '"';
      } else {
        value += body[i];
      }
    }
    values.push_back(value);
    if (last) return values;
    begin = line_end + 1;
  }
}

// What a score without comments must decode to: its non-empty lines, each
// followed by a space.
std::vector<std::string> expected_lines(std::string_view score) {
  std::vector<std::string> lines;
  std::string line;
  for (char byte : score) {
    if (byte == '\n' || byte == '\r') {
      if (!line.empty()) lines.push_back(line + ' ');
      line.clear();
    } else {
      line += byte;
    }
  }
  if (!line.empty()) lines.push_back(line + ' ');
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view score(reinterpret_cast<const char*>(data), size);
  static const std::vector<score2cs::named_text_kernel> kernels = score2cs::runnable_text_kernels();
  const score2cs::named_text_kernel& scalar = kernels.front();

  // Every kernel, the fastest among them, gives the machine's text whole
  // and in pieces; the machine itself, in pieces, gives its whole text.
  const std::string text = score2cs::convert_score(score, 0, scalar.run);
  for (const score2cs::named_text_kernel& kernel : kernels) {
    require_of(score2cs::convert_score(score, 0, kernel.run) == text, kernel.name,
               "converts the whole score as the machine does");
    require_of(convert_in_pieces_alike(score, kernel) == text, kernel.name,
               "alongside the machine in pieces: the machine's text is its whole text");
  }
  require(text.size() <= 4 * size + 1, "at most four bytes of text per score byte, and a quote");

  // Mapped, the text is the same, and the lines are those that the score's
  // CR LF, lone CR and LF make.
  score2cs::score_map map(score);
  require(score2cs::convert_and_map(score, map) == text, "a mapped conversion gives the same text");
  require(map.ends_in_comment() == score2cs::ends_in_comment(score),
          "the map and the converter agree whether the score ends in a comment");
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < size; ++i)
    breaks += score[i] == '\n' || (score[i] == '\r' && (i + 1 == size || score[i + 1] != '\n'));
  const bool ends_in_break = size != 0 && (score.back() == '\n' || score.back() == '\r');
  require(map.line_count() == breaks + (size != 0 && !ends_in_break ? 1 : 0),
          "the map counts the score's lines");
  require(size == 0 || map.line_of(size - 1) == breaks + (ends_in_break ? 0 : 1),
          "the last byte stands on the last line");
  require(map.line_of_text(text.size()) <= breaks + 1, "text comes from the score's lines");

  std::vector<std::string> values = decode_literals(text);
  // The first comment mark opens a comment: nothing before it can hide it.
  const std::size_t first_mark = std::min(score.find("//"), score.find("/*"));
  const bool has_comment = first_mark != std::string_view::npos;
  require(has_comment ? !map.comments().empty() && map.comments().front().offset == first_mark
                      : map.comments().empty(),
          "the first comment opens at the first comment mark");
  if (!has_comment)
    require(values == expected_lines(score), "a score without comments decodes to its lines");

  std::u16string value;
  std::size_t error_at = 0;
  std::string error;
  if (score2cs::csharp_value_of(text, value, error_at, error)) {
    require(value.size() <= text.size(), "a value has no more characters than its literals");
    std::u16string read_back;
    std::string literals = score2cs::csharp_literals(value, "", 5);
    require(score2cs::csharp_value_of(std::string_view(literals).substr(1), read_back, error_at,
                                      error) &&
                read_back == value,
            "the generated literals read back as the value");
  } else {
    require(error_at <= text.size() && !error.empty(), "a rejected text says where and why");
  }
  score2cs::csharp_error failure;
  std::string source;
  if (!score2cs::make_csharp_source(score, "fuzz.score", score2cs::csharp_names{"", "S", "M"},
                                    source, failure)) {
    // A score in another encoding (UTF-16, UTF-32) is refused whole, with no line.
    require(
        !failure.code.empty() && (failure.line >= 1 || failure.code == score2cs::error_not_utf8),
        "a failure names a code, and a line unless it is the score's encoding");
  }
  return 0;
}
