// Every vector kernel this processor runs against the scalar machine, which
// defines what they do: a table of cases at every offset of the vector
// windows, from every state the machine can be in, the text and the state
// after compared; and random scores, whole and in random pieces.
#include "text_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "literal_step.hpp"
#include "same_text.hpp"
#include "score_converter.hpp"
#include "score_machine.hpp"
#include "utf8.hpp"

namespace {

using score2cs::machine_state;
using score2cs::named_text_kernel;
using place = machine_state::place;
using namespace std::string_literals;

std::string describe(const machine_state& state) {
  static const char* const places[] = {"text", "slash", "line comment", "block comment",
                                       "block comment star"};
  return std::string(places[static_cast<int>(state.where)]) +
         (state.at_line_start ? ", at a line's start" : ", within a line") +
         (state.separator_held ? ", separator held" : "") +
         (state.wrote_text ? ", text written" : ", nothing written") +
         (state.joined ? ", lines joined" : "");
}

struct outcome {
  std::string text;
  machine_state state;
};

bool same_state(const machine_state& a, const machine_state& b) {
  return a.where == b.where && a.at_line_start == b.at_line_start &&
         a.separator_held == b.separator_held && a.wrote_text == b.wrote_text &&
         a.joined == b.joined;
}

const score2cs::text_kernel scalar = score2cs::runnable_text_kernels().front().run;

// A score in a buffer of its exact size, and room for its text of
// text_room's, so that the sanitizers see any byte read or written past
// either.
class held_score {
 public:
  explicit held_score(const std::string& score)
      : bytes_(score.size()),
        room_(score2cs::text_room(score.size())),
        machine_room_(room_.size()) {
    if (!score.empty()) std::memcpy(bytes_.data(), score.data(), score.size());
  }

  // The kernel over the score from `state`.
  outcome run(score2cs::text_kernel kernel, machine_state state) {
    return {std::string(room_.data(), convert(kernel, state, room_)), state};
  }

  // The first of `kernels` that converts the score from `start` otherwise
  // than the machine does, with what it made; null for none.
  const named_text_kernel* first_unlike_machine(const std::vector<named_text_kernel>& kernels,
                                                const machine_state& start, outcome& made) {
    machine_state expected = start;
    char* expected_end = convert(scalar, expected, machine_room_);
    const auto expected_size = static_cast<std::size_t>(expected_end - machine_room_.data());
    for (const named_text_kernel& kernel : kernels) {
      machine_state state = start;
      char* end = convert(kernel.run, state, room_);
      if (static_cast<std::size_t>(end - room_.data()) == expected_size &&
          std::equal(machine_room_.data(), expected_end, room_.data()) &&
          same_state(state, expected))
        continue;
      made = {std::string(room_.data(), end), state};
      return &kernel;
    }
    return nullptr;
  }

 private:
  char* convert(score2cs::text_kernel kernel, machine_state& state, std::vector<char>& room) {
    return kernel(state, bytes_.data(), bytes_.data() + bytes_.size(), room.data());
  }

  std::vector<unsigned char> bytes_;
  std::vector<char> room_;
  std::vector<char> machine_room_;
};

outcome run(score2cs::text_kernel kernel, const std::string& score, machine_state state) {
  return held_score(score).run(kernel, state);
}

std::vector<named_text_kernel> vector_kernels() {
  std::vector<named_text_kernel> kernels = score2cs::runnable_text_kernels();
  kernels.erase(kernels.begin());
  return kernels;
}

// Every state that the machine can be in between two bytes. In text or
// after a slash: at the score's start, within a line, after a line break
// (its separator held) or after a comment on a line with text. A comment
// leaves the line at its start, so within a comment only the other three.
std::vector<machine_state> reachable_states() {
  const machine_state lines[] = {
      {place::text, true, false, false},
      {place::text, false, false, true},
      {place::text, true, true, true},
      {place::text, true, false, true},
  };
  std::vector<machine_state> states;
  for (place where : {place::text, place::slash, place::line_comment, place::block_comment,
                      place::block_comment_star}) {
    for (machine_state state : lines) {
      if (!state.at_line_start && where != place::text && where != place::slash) continue;
      state.where = where;
      states.push_back(state);
      // The same with the lines' literals joined, as --generate converts.
      state.joined = true;
      states.push_back(state);
    }
  }
  return states;
}

// Cases of each rule, and where rules meet.
const std::string rule_cases[] = {
    // Line breaks, runs of them and blank lines.
    "\n",
    "\r",
    "\r\n",
    "\n\r",
    "\r\r",
    "\n\n\n",
    "\r\n\r\n",
    "a\nb",
    "a\r\n\r\nb",
    "a\n\r\n\rb",
    std::string(70, '\n'),
    "x" + std::string(130, '\r') + "y",
    // Quotes, alone, in runs and around breaks.
    "\"",
    "\"\"\"",
    "a\"b",
    "\"\n\"",
    "\"\r\n\"",
    std::string(40, '"'),
    // Plain slashes: before text, a quote, a break, another plain slash.
    "/",
    "a/b",
    "x / y",
    "/\"",
    "/\n",
    "/\r\n",
    "/ /",
    "\"/\"",
    // Line comments, which only a line feed ends.
    "//",
    "//x\n",
    "//x\r\ny",
    "//x\ry\rz\nw",
    "///\n",
    "//\n\n",
    "////\n/",
    "//*x\n",
    "a//b\r\n\"",
    "//\"\n\"",
    "//" + std::string(100, 'c') + "\n",
    // Block comments, whose own asterisk does not close them.
    "/**/",
    "/*/",
    "/*/x*/",
    "/***/",
    "/****/",
    "/*x**/",
    "/* * / */",
    "/*x\n*/\n",
    "/**//**/",
    "/*x*//y",
    "/*x*///z\n",
    "/*x*/*y*/z",
    "/*//*/",
    "/*\"*/\"",
    "/*" + std::string(100, '*') + "/",
    "/*" + std::string(100, '\n') + "*/",
    // Comment marks that open nothing.
    "*/",
    "a*/b",
    "**/",
    "*",
    "* /",
    // Bytes that are text: NUL, the high half, and bytes a bit away from a mark.
    "\0"s,
    "a\0\0b"s,
    "\x80\xff\xfe",
    "\x8a\x8d\xa2\xaf\xaa",
    "/\xff",
    "\xff/\xaf",
    // Everything at once.
    "a\"/\n/*\"*/\r\n//\"\n\"/",
    "\n//x\n\n/*y*/\r\nz\"",
};

// Text to make a lead or a tail of, with no byte that means anything.
std::string repeated(const std::string& pattern, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size)
    bytes += pattern;
  return bytes.substr(0, size);
}
const std::string letters = repeated("the quick brown fox jumps ", 400);

// `count` bytes that leave the machine in `state` as they found it: line
// breaks at a line's start, text within a line or a comment, asterisks
// after one in a block comment.
std::string keeping(const machine_state& state, std::size_t count) {
  if (state.where == place::block_comment_star) return std::string(count, '*');
  if (state.where == place::text && state.at_line_start) return repeated("\n\r\n\r", count);
  return letters.substr(0, count);
}

// Where the machine starts, and the `offset` bytes after which it is in
// `state`. No byte keeps it after a slash: there the lead ends in the slash,
// from the same state in text.
struct way_in {
  machine_state start;
  std::string lead;
};
way_in way_to(const machine_state& state, std::size_t offset) {
  if (state.where != place::slash || offset == 0) return {state, keeping(state, offset)};
  machine_state before = state;
  before.where = place::text;
  return {before, keeping(before, offset - 1) + "/"};
}

const std::size_t every_offset = 130;

// Where a kernel parts from the machine on a case: the input, both texts
// and both states.
std::string failure(const named_text_kernel& kernel, const std::string& rule_case,
                    std::size_t offset, const std::string& input, const machine_state& start,
                    const outcome& made) {
  const outcome expected = run(scalar, input, start);
  return std::string(kernel.name) + " on " + testing::PrintToString(rule_case) + " at " +
         std::to_string(offset) + " from " + describe(start) + ":\n  input " +
         testing::PrintToString(input) + "\n  text " + testing::PrintToString(made.text) +
         "\n  not  " + testing::PrintToString(expected.text) + "\n  state " + describe(made.state) +
         ", not " + describe(expected.state);
}

// Each case meets each state at every offset of the windows, text after it
// long enough for every byte of it to be in them.
TEST(TextKernels, MatchTheMachineOnEachRuleAtEveryOffsetFromEveryState) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const std::string tail = letters.substr(0, 192);
  for (const machine_state& state : reachable_states()) {
    for (std::size_t offset = 0; offset <= every_offset; ++offset) {
      const way_in way = way_to(state, offset);
      ASSERT_TRUE(same_state(run(scalar, way.lead, way.start).state, state))
          << describe(state) << " at " << offset;
      for (const std::string& rule_case : rule_cases) {
        const std::string input = way.lead + rule_case + tail;
        held_score score(input);
        outcome made;
        if (const named_text_kernel* kernel =
                score.first_unlike_machine(kernels, way.start, made)) {
          ADD_FAILURE() << failure(*kernel, rule_case, offset, input, way.start, made);
          return;
        }
      }
    }
  }
}

// Each case at every offset in text broken into lines (blank ones too) and
// in text with quotes, so that it starts at a line's start, within a line or
// after a quote; with text after it long enough for the windows, with the
// windows' end within it, and at the score's very end.
TEST(TextKernels, MatchTheMachineOnEachRuleAtEveryOffsetAmongLinesAndQuotes) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const std::string fillers[] = {repeated("ab cd\nef\r\ngh\n\nijk\rl ", 400),
                                 repeated("a\"bc\"\"d \"e", 400)};
  machine_state joined;
  joined.joined = true;
  for (const machine_state& start : {machine_state{}, joined}) {
    for (const std::string& filler : fillers) {
      for (const std::string& rule_case : rule_cases) {
        for (std::size_t offset = 0; offset <= every_offset; ++offset) {
          for (std::size_t tail : {192, 128, 0}) {
            const std::string input = filler.substr(0, offset) + rule_case + filler.substr(0, tail);
            held_score score(input);
            outcome made;
            if (const named_text_kernel* kernel =
                    score.first_unlike_machine(kernels, start, made)) {
              ADD_FAILURE() << failure(*kernel, rule_case, offset, input, start, made);
              return;
            }
          }
        }
      }
    }
  }
}

// Random scores of a few alphabets, each dense or spread among letters (so
// that windows of text alone, of lines alone and of comments all occur):
// whole, each kernel's text and state equal the machine's; in random pieces
// through the converter, state carried from call to call, each kernel's
// text with the end's equals the machine's whole.
TEST(TextKernels, MatchTheMachineOnRandomScoresWholeAndInPieces) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  std::string all_bytes;
  for (int byte = 0; byte < 256; ++byte)
    all_bytes += static_cast<char>(byte);
  const struct {
    const char* name;
    std::string bytes;
  } alphabets[] = {{"comment-heavy", "//**//**\n\r a\""},
                   {"quote-dense", "\"\"\"\"a \n/"},
                   {"break-heavy", "\n\n\r\r\n a/"},
                   {"all bytes", all_bytes}};
  std::mt19937 random(20270104);
  for (const auto& alphabet : alphabets) {
    for (unsigned spread : {1u, 8u, 40u}) {
      for (int round = 0; round < 60; ++round) {
        std::string score(random() % 4097, 'a');
        for (char& byte : score)
          byte = random() % spread == 0 ? alphabet.bytes[random() % alphabet.bytes.size()]
                                        : static_cast<char>('a' + random() % 26);
        const outcome expected = run(scalar, score, machine_state{});
        char end[score2cs::text_room(0)];
        machine_state finished = expected.state;
        const std::string whole =
            expected.text + std::string(end, score2cs::finish_machine(finished, end));
        for (const named_text_kernel& kernel : kernels) {
          SCOPED_TRACE(std::string(kernel.name) + ", " + alphabet.name + " 1 in " +
                       std::to_string(spread) + ": " + testing::PrintToString(score));
          const outcome actual = run(kernel.run, score, machine_state{});
          ASSERT_TRUE(same_text(actual.text, expected.text));
          ASSERT_EQ(describe(actual.state), describe(expected.state));
          // Pieces of up to 600 bytes: some shorter than the windows reach,
          // some long enough for a few.
          score2cs::score_converter converter(kernel.run);
          const auto* bytes = reinterpret_cast<const unsigned char*>(score.data());
          std::string text;
          for (std::size_t at = 0, count; at < score.size(); at += count) {
            count = std::min<std::size_t>(score.size() - at,
                                          random() % 2 == 0 ? 1 + random() % 8 : random() % 600);
            std::vector<char> room(score2cs::text_room(count));
            text.append(room.data(), converter.convert(bytes + at, count, room.data()));
          }
          text.append(end, converter.finish(end));
          ASSERT_TRUE(same_text(text, whole));
        }
      }
    }
  }
}

// A joined conversion is the usual one without its separators' structure:
// each line break leaves the close's space alone, and the text ends in a
// quote. The machine's and each kernel's, whole and in pieces.
TEST(TextKernels, JoinTheLinesAsTheTextWithoutItsSeparators) {
  const std::string separator = "\" +\n\"";
  std::vector<std::string> scores(std::begin(rule_cases), std::end(rule_cases));
  for (const std::string& rule_case : rule_cases)
    scores.push_back(letters.substr(0, 70) + rule_case + "\n" + letters.substr(0, 300));
  for (const std::string& score : scores) {
    std::string expected = score2cs::convert_score(score, 0, scalar);
    for (std::size_t at; (at = expected.find(separator)) != std::string::npos;)
      expected.erase(at, separator.size());
    for (const named_text_kernel& kernel : score2cs::runnable_text_kernels()) {
      for (std::size_t piece : {std::size_t{7}, score.size() + 1}) {
        SCOPED_TRACE(std::string(kernel.name) + " in pieces of " + std::to_string(piece) + ": " +
                     testing::PrintToString(score));
        score2cs::score_converter converter(kernel.run, true);
        const auto* bytes = reinterpret_cast<const unsigned char*>(score.data());
        std::string text;
        for (std::size_t at = 0; at < score.size(); at += piece) {
          const std::size_t count = std::min(piece, score.size() - at);
          std::vector<char> room(score2cs::text_room(count));
          text.append(room.data(), converter.convert(bytes + at, count, room.data()));
        }
        char end[score2cs::text_room(0)];
        text.append(end, converter.finish(end));
        ASSERT_EQ(text, expected);
      }
    }
  }
}

// The UTF-8 characters, each well formed or not, that the scans meet.
const struct {
  std::string bytes;
  bool well_formed;
} utf8_cases[] = {
    {"\xC2\x80", true},
    {"\xC3\xA9", true},
    {"\xDF\xBF", true},
    {"\xE0\xA0\x80", true},
    {"\xE2\x99\xAA", true},
    {"\xED\x9F\xBF", true},
    {"\xEE\x80\x80", true},
    {"\xEF\xBF\xBF", true},
    {"\xF0\x90\x80\x80", true},
    {"\xF0\x9D\x84\x9E", true},
    {"\xF4\x8F\xBF\xBF", true},
    {"\x80", false},
    {"\xBF", false},
    {"\xC0\x80", false},
    {"\xC1\xBF", false},
    {"\xC3", false},
    {"\xC3\xC3", false},
    {"\xE0\x9F\xBF", false},
    {"\xED\xA0\x80", false},
    {"\xE2\x99", false},
    {"\xF0\x8F\xBF\xBF", false},
    {"\xF4\x90\x80\x80", false},
    {"\xF5\x80\x80\x80", false},
    {"\xF8\x88\x80\x80\x80", false},
    {"\xFF", false},
};

// The whole characters at the start of `text`, one at a time.
std::size_t whole_characters(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = score2cs::utf8_character_length(bytes + at, text.size() - at);
    if (length == 0) break;
    at += length;
  }
  return at;
}

// Each vector kernel's scan of whole UTF-8 characters against the scalar
// walk: each case at every offset of the windows, among ASCII and among
// other characters, with text after it long enough for the windows to reach
// it, and not.
TEST(TextScans, FindTheWholeUtf8CharactersThatTheScalarWalkFindsAtEveryOffset) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const std::string fillers[] = {letters, repeated("a\xC3\xA9"
                                                   "b\xE2\x99\xAA\xF0\x9D\x84\x9E",
                                                   400)};
  for (const std::string& filler : fillers) {
    for (const auto& character : utf8_cases) {
      for (std::size_t offset = 0; offset <= every_offset; ++offset) {
        for (std::size_t tail : {200, 72, 0}) {
          const std::string lead = filler.substr(0, whole_characters(filler.substr(0, offset)));
          const std::string text = lead + character.bytes + letters.substr(0, tail);
          const std::vector<unsigned char> bytes(text.begin(), text.end());  // of its exact size
          const std::size_t expected = whole_characters(text);
          ASSERT_EQ(expected == text.size(), character.well_formed);
          for (const named_text_kernel& kernel : kernels) {
            SCOPED_TRACE(std::string(kernel.name) + " on " + testing::PrintToString(text));
            const std::size_t found = kernel.whole_utf8(bytes.data(), bytes.size());
            // It stops at the same byte, or short of it near the end, between
            // two characters.
            ASSERT_LE(found, expected);
            ASSERT_EQ(whole_characters(text.substr(0, found)), found);
            if (text.size() - expected >= 72) {
              ASSERT_EQ(found, expected);
            }
          }
        }
      }
    }
  }
}

struct literal_copied {
  std::string text;
  std::size_t taken;
  std::uint64_t units;
};

// The scalar copy of a literal's text: each byte that stands for itself,
// then literal_step, up to the first step that it leaves to the reader. Or
// the kernel's copy first at each place, with the room `room` after its
// text, the scalar step only where it stops.
literal_copied copy_literal(const std::string& text, score2cs::literal_copier kernel,
                            std::size_t room) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::vector<char> out(10 * text.size() + 64);
  char* at = out.data();
  std::uint64_t units = 0;
  std::size_t in = 0;
  while (in < text.size()) {
    if (kernel != nullptr) {
      score2cs::literal_copy copy{text.data() + in, text.data() + text.size(), at,
                                  std::min(at + room, out.data() + out.size() - 64), units};
      kernel(copy);
      EXPECT_LE(copy.out, copy.out_stop);
      if (copy.in != text.data() + in) {
        in = static_cast<std::size_t>(copy.in - text.data());
        at = copy.out;
        units = copy.units;
        continue;
      }
    }
    if (score2cs::stands_for_itself(bytes[in])) {
      *at++ = text[in++];
      ++units;
      continue;
    }
    const std::size_t taken = score2cs::literal_step(bytes + in, text.size() - in, at, units);
    if (taken == 0) break;
    in += taken;
  }
  return {std::string(out.data(), at), in, units};
}

// Each vector kernel's copy of a literal's text against the scalar steps:
// each case at every offset of the windows, among letters, kept escapes and
// characters, with a literal's end some way after it; with room for all of
// it, and for little.
TEST(TextScans, CopyLiteralsAsTheScalarStepsDoAtEveryOffset) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const std::string cases[] = {
      "\\\"",     "\\\\",         "\\n\\r\\t", "\\\\\\\"",     "\\\\\\\\",
      "\\",       "\\x41",        "\\u00e9",   "\\'",          "\\0",
      "\t",       "\x01\x1F\x7F", "\0"s,       "\n",           "\r",
      "\" +\n\"", "\" +",         "\xC3\xA9",  "\xE2\x99\xAA", "\xF0\x9D\x84\x9E",
      "\xE2\x99", "\xBF",         "\"",
  };
  const std::string fillers[] = {letters, repeated("ab\\\"c\\nd\xC3\xA9\t \\\\e", 400)};
  for (const std::string& filler : fillers) {
    for (const std::string& literal_case : cases) {
      for (std::size_t offset = 0; offset <= every_offset; ++offset) {
        // The filler's start, cut between two units.
        std::string lead = filler.substr(0, offset);
        while (!lead.empty() && copy_literal(lead, nullptr, 0).taken != lead.size())
          lead.pop_back();
        const std::string text = lead + literal_case + filler.substr(0, 150) + "\"";
        const literal_copied expected = copy_literal(text, nullptr, 0);
        for (const named_text_kernel& kernel : kernels) {
          for (std::size_t room : {std::size_t{1} << 20, std::size_t{70}, std::size_t{11}}) {
            SCOPED_TRACE(std::string(kernel.name) + ", room " + std::to_string(room) + ", on " +
                         testing::PrintToString(text));
            const literal_copied got = copy_literal(text, kernel.copy_literals, room);
            ASSERT_EQ(got.text, expected.text);
            ASSERT_EQ(got.taken, expected.taken);
            ASSERT_EQ(got.units, expected.units);
          }
        }
      }
    }
  }
}

}  // namespace
