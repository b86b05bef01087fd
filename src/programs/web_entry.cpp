// The page's entry point: the converter on a score held in memory, and the
// line that the page shows under the declaration. Plain C functions, so that
// the page's script can call them in WebAssembly.
#include <cstddef>
#include <string>
#include <vector>

#include "byte_reader.hpp"
#include "console_text.hpp"
#include "declaration.hpp"
#include "score_buffer.hpp"
#include "score_converter.hpp"

namespace {

struct comment {
  score2cs::comment_listener::kind what;
  std::size_t offset;
};

class comment_list final : public score2cs::comment_listener {
 public:
  void comment(kind what, std::size_t offset) override { all.push_back({what, offset}); }
  std::vector<::comment> all;
};

struct conversion {
  std::string declaration;
  std::string summary;
  bool utf8 = true;
};

conversion last;

// How many line breaks stand in [begin, end); a CR LF pair is one.
std::size_t line_breaks(const unsigned char* begin, const unsigned char* end) {
  std::size_t count = 0;
  for (const unsigned char* at = begin; at != end; ++at) {
    if (*at == '\n' || (*at == '\r' && (at + 1 == end || at[1] != '\n'))) ++count;
  }
  return count;
}

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

const char* kind_name(score2cs::comment_listener::kind what) {
  return what == score2cs::comment_listener::kind::line ? "line" : "block";
}

// "dropped a block comment on line 3 and a line comment on line 4", or for
// many comments, how many of each kind and where the first one stands.
std::string dropped(const std::vector<comment>& comments, const unsigned char* score) {
  if (comments.empty()) return "no comments";
  std::vector<std::size_t> lines;
  std::size_t line = 1;
  std::size_t counted_to = 0;
  for (const comment& each : comments) {
    line += line_breaks(score + counted_to, score + each.offset);
    counted_to = each.offset;
    lines.push_back(line);
  }
  constexpr std::size_t listed = 3;
  if (comments.size() <= listed) {
    std::string text = "dropped ";
    for (std::size_t i = 0; i < comments.size(); ++i) {
      if (i != 0) text += i + 1 == comments.size() ? " and " : ", ";
      text += std::string("a ") + kind_name(comments[i].what) + " comment on line " +
              std::to_string(lines[i]);
    }
    return text;
  }
  std::size_t line_comments = 0;
  for (const comment& each : comments)
    line_comments += each.what == score2cs::comment_listener::kind::line;
  return "dropped " + counted(comments.size(), "comment", "comments") + " (" +
         std::to_string(line_comments) + " line, " +
         std::to_string(comments.size() - line_comments) + " block), the first on line " +
         std::to_string(lines.front());
}

}  // namespace

extern "C" {

// Converts the `size` bytes at `score`; the results below hold until the next
// call.
void score2cs_convert(const unsigned char* score, std::size_t size) {
  score2cs::string_source source(std::string_view(reinterpret_cast<const char*>(score), size));
  score2cs::byte_reader reader(source);
  score2cs::score_buffer text;
  comment_list comments;
  score2cs::convert_score(reader, text, comments);

  last.declaration.clear();
  last.declaration.reserve(score2cs::declaration_start.size() + text.size() + 1);
  last.declaration += score2cs::declaration_start;
  text.write_to([](const char* bytes, std::size_t count) {
    last.declaration.append(bytes, count);
    return true;
  });
  last.declaration += score2cs::declaration_end;
  score2cs::utf8_validator check;
  check.take(last.declaration.data(), last.declaration.size());
  last.utf8 = check.valid();

  std::size_t lines = line_breaks(score, score + size);
  if (size != 0 && score[size - 1] != '\n' && score[size - 1] != '\r') ++lines;
  std::size_t literals = 1;
  for (char byte : last.declaration)
    literals += byte == '\n';
  last.summary = counted(lines, "line", "lines") + ", " + counted(size, "byte", "bytes") + " in; " +
                 counted(literals, "literal", "literals") + ", " +
                 counted(last.declaration.size(), "byte", "bytes") + " out; " +
                 dropped(comments.all, score);
}

// The declaration as the console program prints it between the banners.
const char* score2cs_declaration() {
  return last.declaration.data();
}
std::size_t score2cs_declaration_size() {
  return last.declaration.size();
}
// 1 when the declaration is valid UTF-8, 0 when it is not.
int score2cs_declaration_is_utf8() {
  return last.utf8 ? 1 : 0;
}
// The line under the declaration, UTF-8 and NUL-terminated.
const char* score2cs_summary() {
  return last.summary.c_str();
}
}
