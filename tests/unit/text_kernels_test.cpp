// Every vector kernel this processor runs against the scalar one, which
// defines what they do: each case at every offset in a block, from every
// state, and a table of random runs. The AVX-512 kernel's source built
// against SIMDe runs here too, on any processor.
#include "text_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "comment_removal_blocks.hpp"
#include "comment_strip.hpp"

#if SCORE2CS_SIMDE_KERNEL
#include "avx512_kernel_simde.hpp"
#endif

namespace {

using score2cs::named_text_kernel;
using score2cs::text_state;

struct outcome {
  std::size_t stopped_at;
  std::string text;
  text_state state;
};

outcome run(const named_text_kernel& kernel, const std::string& input, std::size_t limit,
            text_state state) {
  std::vector<char> room((input.size() + score2cs::kernel_block) * score2cs::kernel_growth +
                         8 * score2cs::kernel_block);
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  char* out = room.data();
  const unsigned char* stop = kernel.run(in, in + input.size(), in + limit, out, state);
  return {static_cast<std::size_t>(stop - in), std::string(room.data(), out), state};
}

// Compares one kernel with the scalar one on `input` up to `limit`, from
// the state `start`.
void expect_same_from(const named_text_kernel& scalar, const named_text_kernel& kernel,
                      const std::string& input, std::size_t limit, const text_state& start) {
  outcome expected = run(scalar, input, limit, start);
  outcome actual = run(kernel, input, limit, start);
  SCOPED_TRACE(testing::PrintToString(input) + " up to " + std::to_string(limit) +
               (start.at_line_start ? ", at a line's start" : ", in a line") +
               (start.separator_held ? ", separator held" : "") +
               (start.skip_comments ? ", skipping comments" : "") +
               (start.stop_at_pieces ? ", stopping at pieces" : ""));
  // A kernel may run past its limit, but only by a block at most (and past
  // a comment that starts within it), and then it must have converted the
  // same as the scalar one did that far; it may begin a piece there too.
  const bool piece_past_limit = actual.state.piece_begun && !expected.state.piece_begun;
  if (actual.stopped_at != expected.stopped_at || piece_past_limit) {
    ASSERT_GE(actual.stopped_at, limit);
    if (!piece_past_limit) {
      ASSERT_GT(actual.stopped_at, limit);
    }
    const std::size_t block_on = std::min(limit + score2cs::kernel_block, input.size());
    ASSERT_LE(actual.stopped_at,
              std::max(block_on, run(scalar, input, block_on, start).stopped_at));
    expected = run(scalar, input, actual.stopped_at + (piece_past_limit ? 1 : 0), start);
    ASSERT_EQ(actual.stopped_at, expected.stopped_at);
  }
  EXPECT_EQ(actual.text, expected.text);
  EXPECT_EQ(actual.state.at_line_start, expected.state.at_line_start);
  EXPECT_EQ(actual.state.separator_held, expected.state.separator_held);
  EXPECT_EQ(actual.state.piece_begun, expected.state.piece_begun);
}

// The same from each of the states a run can start in, skipping comments and
// stopping at them, and passing pieces by and stopping at them.
void expect_same(const named_text_kernel& kernel, const std::string& input, std::size_t limit) {
  const text_state states[] = {{true, false}, {false, false}, {true, true}};
  const named_text_kernel scalar = score2cs::runnable_text_kernels().front();
  for (text_state start : states) {
    for (bool skip_comments : {false, true}) {
      for (bool stop_at_pieces : {false, true}) {
        start.skip_comments = skip_comments;
        start.stop_at_pieces = stop_at_pieces;
        expect_same_from(scalar, kernel, input, limit, start);
      }
    }
  }
}

// What a listener's conversion hears from a kernel, driven as the converter
// drives it, with room for `capacity` notes of each kind a call: the text,
// each piece (where it starts in the input and its text in the output) and
// each comment skipped (where it starts, and its kind), in order, whether
// noted or stopped at.
struct heard {
  std::string text;
  std::vector<std::array<std::size_t, 2>> pieces;
  std::vector<std::array<std::size_t, 2>> comments;
  std::size_t stopped_at;
};

heard hear(const named_text_kernel& kernel, const std::string& input, std::size_t capacity) {
  std::vector<char> room((input.size() + score2cs::kernel_block) * score2cs::kernel_growth +
                         8 * score2cs::kernel_block);
  std::vector<score2cs::piece_place> pieces(capacity);
  std::vector<score2cs::comment_place> comments(capacity);
  score2cs::piece_notes notes{pieces.data(), comments.data(), capacity};
  const auto* begin = reinterpret_cast<const unsigned char*>(input.data());
  notes.in_base = begin;
  notes.out_base = room.data();
  text_state state;
  state.skip_comments = true;
  state.stop_at_pieces = true;
  state.notes = &notes;
  const unsigned char* const end = begin + input.size();
  const unsigned char* in = begin;
  char* out = room.data();
  heard result;
  for (;;) {
    const unsigned char* const stop = kernel.run(in, end, end, out, state);
    for (std::size_t i = 0; i < notes.piece_count; ++i)
      result.pieces.push_back({pieces[i].offset, pieces[i].text_offset});
    for (std::size_t i = 0; i < notes.comment_count; ++i)
      result.comments.push_back(
          {comments[i].offset, comments[i].what == score2cs::comment_kind::line ? 1u : 2u});
    const bool noted = notes.piece_count + notes.comment_count != 0;
    notes.piece_count = notes.comment_count = 0;
    if (state.piece_begun) {
      state.piece_begun = false;
      result.pieces.push_back(
          {static_cast<std::size_t>(stop - begin), static_cast<std::size_t>(out - room.data())});
    } else if (stop == end || (stop == in && !noted)) {
      // At the end, or at a comment that does not end even with every note free.
      result.stopped_at = static_cast<std::size_t>(stop - begin);
      break;
    }
    in = stop;
  }
  result.text.assign(room.data(), out);
  return result;
}

void expect_heard_alike(const named_text_kernel& kernel, const std::string& input) {
  const named_text_kernel scalar = score2cs::runnable_text_kernels().front();
  for (std::size_t capacity : {1, 2, 5, 64, 200}) {
    SCOPED_TRACE(testing::PrintToString(input) + ", notes for " + std::to_string(capacity));
    const heard expected = hear(scalar, input, capacity);
    const heard actual = hear(kernel, input, capacity);
    EXPECT_EQ(actual.text, expected.text);
    EXPECT_EQ(actual.pieces, expected.pieces);
    EXPECT_EQ(actual.comments, expected.comments);
    EXPECT_EQ(actual.stopped_at, expected.stopped_at);
  }
}

std::vector<named_text_kernel> vector_kernels() {
  std::vector<named_text_kernel> kernels = score2cs::runnable_text_kernels();
  kernels.erase(kernels.begin());
#if SCORE2CS_SIMDE_KERNEL
  kernels.push_back(score2cs::avx512_kernel_through_simde());
#endif
  return kernels;
}

TEST(TextKernels, ScalarKernelConvertsByTheRules) {
  const named_text_kernel scalar = score2cs::runnable_text_kernels().front();
  struct {
    bool skip_comments;
    std::string input;
    std::size_t stopped_at;
    std::string text;
  } cases[] = {
      {false, "ab\"c\"", 5, "ab\\\"c\\\""},
      {false, "a\nb", 3, "a \" +\n\"b"},
      {false, "a\r\n\r\nb\n", 7, "a \" +\n\"b \""},
      {false, "\n\nb", 3, "b"},
      {false, "x / 2", 5, "x / 2"},
      {false, "a // c\nb", 2, "a "},
      {false, "a /* c */b", 2, "a "},
      {false, "a/", 1, "a"},  // a slash at the end waits for the byte after it
      // Comments that end within the bytes are skipped, and leave the line's
      // start: the breaks after them append nothing.
      {true, "a // c\r\nb", 9, "a b"},
      {true, "a /* c\n */\n\nb", 13, "a b"},
      {true, "a\n// c\nb", 8, "a \" +\n\"b"},  // the held separator still goes
      {true, "/***/x/**/y", 11, "xy"},
      {true, "a // c", 2, "a "},  // a comment that the bytes do not end stays
      {true, "a /*/", 2, "a "},
      {true, "a/", 1, "a"},
  };
  for (const auto& c : cases) {
    text_state start;
    start.skip_comments = c.skip_comments;
    outcome result = run(scalar, c.input, c.input.size(), start);
    EXPECT_EQ(result.stopped_at, c.stopped_at) << c.input;
    EXPECT_EQ(result.text, c.text) << c.input;
  }
}

// Where a caller hears of each piece, the kernel stops at its first byte,
// with what goes before it written: from a line's start, within a line, and
// with a separator held.
TEST(TextKernels, ScalarKernelStopsAtPieces) {
  const named_text_kernel scalar = score2cs::runnable_text_kernels().front();
  const struct {
    text_state start;
    std::string input;
    std::size_t stopped_at;
    std::string text;
    bool piece_begun;
  } cases[] = {
      {{true, false}, "ab\ncd", 0, "", true},
      {{false, false}, "ab\ncd", 3, "ab \" +\n\"", true},
      {{true, true}, "\r\nx", 2, " +\n\"", true},
      {{false, false}, "ab\n\n", 4, "ab \"", false},  // no text after the breaks
      {{false, false}, "a/b", 3, "a/b", false},       // a plain slash goes on the piece
      {{false, false}, "a//x\ny", 1, "a", false},     // a comment comes first
  };
  for (const auto& c : cases) {
    text_state start = c.start;
    start.stop_at_pieces = true;
    outcome result = run(scalar, c.input, c.input.size(), start);
    EXPECT_EQ(result.stopped_at, c.stopped_at) << c.input;
    EXPECT_EQ(result.text, c.text) << c.input;
    EXPECT_EQ(result.state.piece_begun, c.piece_begun) << c.input;
    if (c.piece_begun) {
      EXPECT_FALSE(result.state.at_line_start) << c.input;
    }
  }
}

TEST(TextKernels, VectorKernelsMatchTheScalarOneAtEveryOffset) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const std::string pieces[] = {"\"", "\"\"", "\n", "\r", "\r\n", "\n\n\r", "a\nb", "/", "x / y",
                                "//", "/*", "\"/\"", "\\\"", "a\"b\"", "\"\n\"", "/\n", "//x\n",
                                "\"\"\"\"", "*/", "a/\"b\n/c", "\r\r", "\"/*", "q\"\"\"\"\"\"\"\"q",
                                // Runs of breaks across groups, and breaks just before a comment.
                                "\n\n\n\n\n\n\n\n\n\n\n\n", "a\nb\r\nc\nd", "\n//x\n", "\r\n/*x*/",
                                "\"\n\"\r\n\"/*",
                                // Comments that end, and text or breaks after them.
                                "x/**/y", "/* \n */\n\ny", "a//b\r\n\"", "/***/", "\n/*/ */\n",
                                // Bytes that share a line break's low nibble, after a comment.
                                "//x\n\x1d\x8a\r\x9d\x1a", "/**/\x8d\x0a\xca\x2d",
                                // Many runs of text and breaks in one block, quoted or not.
                                "a\nb\nc\r\nd\ne\nf\ng\nh\n", "\"\n\"a\"\n\"b\n\"\"\nc\"\n"};
  // Comments longer than a block, so that their ends are searched for a
  // block at a time and then byte by byte; and breaks as long.
  const std::string long_pieces[] = {
      "//" + std::string(40, 'x') + "\n", "/*" + std::string(40, '*') + "*/",
      "//" + std::string(150, 'x') + "\n", "/*" + std::string(150, '*') + "*/",
      // A run of breaks longer than a block, so that whole blocks of it
      // append nothing; and quoted lines of 32 bytes, a step's most, with
      // the break just after.
      std::string(150, '\n'),
      "\"" + std::string(30, 'q') + "\"\n\"" + std::string(30, 'r') + "\"\r\n"};
  std::vector<std::string> all(std::begin(pieces), std::end(pieces));
  all.insert(all.end(), std::begin(long_pieces), std::end(long_pieces));
  for (const named_text_kernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    for (const std::string& piece : all) {
      for (std::size_t offset = 0; offset < 2 * score2cs::kernel_block; ++offset) {
        std::string input = std::string(offset, 'a') + piece + std::string(80, 'b');
        expect_same(kernel, input, input.size());
        // Stopped inside the piece or just after it, where a run of breaks
        // may end.
        for (std::size_t limit = offset; limit <= offset + piece.size() + 1; ++limit)
          expect_same(kernel, input, limit);
        // The same piece at the very end, where the kernel leaves the vector loop.
        std::string at_end = std::string(offset, 'a') + piece;
        expect_same(kernel, at_end, at_end.size());
      }
    }
  }
}

TEST(TextKernels, VectorKernelsMatchTheScalarOneOnRandomRuns) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const char alphabet[] = {'a', 'b', ' ', '"', '\n', '\r', '/', '*', '\\', '\t'};
  std::mt19937 random(20261216);
  for (int round = 0; round < 2000; ++round) {
    std::string input(random() % 300, 'a');
    for (char& byte : input)
      byte = alphabet[random() % (random() % 3 == 0 ? sizeof alphabet : 3)];
    std::size_t limit = round % 2 == 0 ? input.size() : random() % (input.size() + 1);
    for (const named_text_kernel& kernel : kernels) {
      SCOPED_TRACE(kernel.name);
      expect_same(kernel, input, limit);
    }
  }
}

// Scores of several blocks of lines alone, as most scores are: lines of
// random length (none, a few bytes, more than a block) and runs of one to
// three breaks, so that a block holds any number of runs, opens or ends in
// text or in breaks, and has a run of breaks cross its end. Now and then a
// plain slash or a quote, which sends a block down another path.
TEST(TextKernels, VectorKernelsMatchTheScalarOneOnRandomLines) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const std::size_t longest_lines[] = {4, 24, 70, 140};
  const char breaks[] = {'\n', '\n', '\r'};
  std::mt19937 random(20261217);
  for (int round = 0; round < 400; ++round) {
    const std::size_t longest = longest_lines[round % 4];
    std::string input;
    while (input.size() < 600) {
      std::string line(random() % (longest + 1), 'a');
      for (char& byte : line) {
        const unsigned roll = random() % 200;
        byte = roll == 0 ? '"' : roll == 1 ? '/' : static_cast<char>('a' + roll % 26);
      }
      input += line;
      for (unsigned count = 1 + random() % 3; count > 0; --count)
        input += breaks[random() % 3];
    }
    const std::size_t limit = round % 2 == 0 ? input.size() : random() % (input.size() + 1);
    for (const named_text_kernel& kernel : kernels) {
      SCOPED_TRACE(kernel.name);
      expect_same(kernel, input, limit);
    }
  }
}

// Scores of several blocks made mostly of comment marks, so that comments
// of both kinds hold each other's openings, share bytes with closes and run
// across blocks in every way, with text between them now and then.
TEST(TextKernels, VectorKernelsMatchTheScalarOneOnRandomComments) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const char marks[] = {'/', '*', '\n', '\r', '/', '*', 'a', ' ', '"'};
  std::mt19937 random(20261219);
  for (int round = 0; round < 400; ++round) {
    std::string input(64 + random() % 640, 'a');
    // Dense marks, or marks among longer runs of text.
    const unsigned spread = round % 2 == 0 ? 1 : 8;
    for (char& byte : input)
      byte = random() % spread == 0 ? marks[random() % sizeof marks] : 'a';
    const std::size_t limit = round % 3 == 0 ? random() % (input.size() + 1) : input.size();
    for (const named_text_kernel& kernel : kernels) {
      SCOPED_TRACE(kernel.name);
      expect_same(kernel, input, limit);
    }
  }
}

// A listener's conversion hears the same pieces and comments from every
// kernel, however few notes it has room for: short lines, so that a call
// comes to more pieces than it can note, and comments among them.
TEST(TextKernels, VectorKernelsNoteWhatTheScalarOneNotes) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const char* const lines[] = {"a\n", "\"q\"\r\n", "\n\n", "bb // c\n", "/* x */ d\r", "e f\n"};
  std::mt19937 random(20261217);
  for (int round = 0; round < 200; ++round) {
    std::string input(random() % 70, 'z');
    while (input.size() < 2000)
      input += lines[random() % (sizeof lines / sizeof lines[0])];
    if (round % 2 == 1) input += std::string(random() % 100, 'y') + "\n/* open";
    for (const named_text_kernel& kernel : kernels) {
      SCOPED_TRACE(kernel.name);
      expect_heard_alike(kernel, input);
    }
  }
}

}  // namespace

namespace {

// A kernel that strips comments block by block from the first comment it
// meets carries what a block leaves open into the next: the comment's
// bytes, a "*/" or an opening pair across two blocks, the breaks after a
// comment. Each case after a first comment, at every offset in a block from
// it, and at the end.
TEST(TextKernels, VectorKernelsMatchTheScalarOneAfterAComment) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const std::string pieces[] = {"/*/ */",      "/**/",
                                "/***/x",      "//\n",
                                "//x\r\n\n\r", "/*x*/\n\n\r\n",
                                "\"//c\n\"",   "/**//**/",
                                "/*x*//y",     "/*x*/*y*/z",
                                "a/b",         "\n/*x*/\n/",
                                "/*",          "//" + std::string(70, 'c') + "\r\n"};
  for (const named_text_kernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    for (const std::string& piece : pieces) {
      for (std::size_t offset = 0; offset < 2 * score2cs::kernel_block; ++offset) {
        const std::string lead = "/**/" + std::string(offset, 'a');
        std::string input = lead + piece + std::string(70, 'b');
        expect_same(kernel, input, input.size());
        expect_same(kernel, input, lead.size() + 1);
        std::string at_end = std::string(70, 'z') + lead + piece;
        expect_same(kernel, at_end, at_end.size());
      }
    }
  }
}

// Scores of many comments, longer than a kernel's stage for the text between
// them (so that it fills while a comment is open, too), each compared with
// the scalar kernel whole and up to limits here and there; a difference is
// shown from where the texts part.
TEST(TextKernels, VectorKernelsMatchTheScalarOneOnLongCommentedScores) {
  const std::vector<named_text_kernel> kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  const named_text_kernel scalar = score2cs::runnable_text_kernels().front();
  const char* const lines[] = {
      "x/1 \"q\" /* c */ a\r\n\n", "// c\n", "/* c\n */\n\n", "b /*/ */\n", "c//**/\r",
      "/**/ d /***/\n", "e\n", "\"/*\" f\n",
      // Long enough that many are open where a block or the stage ends.
      "// a line comment of some length, past a block's end\n",
      "/* a block comment of some length, so that many of them\n   run past a block's end */ g\n",
      "plain text of a line, with no comment in it at all\n", "more text: x / y\n"};
  std::mt19937 random(20261218);
  for (int round = 0; round < 10; ++round) {
    std::string input(random() % 64, 'z');
    while (input.size() < 60000)
      input += lines[random() % (sizeof lines / sizeof lines[0])];
    for (const named_text_kernel& kernel : kernels) {
      SCOPED_TRACE(kernel.name);
      for (std::size_t limit : {input.size(), std::size_t{random() % input.size()}}) {
        for (const text_state& start :
             {text_state{true, false, true}, text_state{false, false, true}}) {
          const outcome actual = run(kernel, input, limit, start);
          // Past the limit by a block at most, or by a comment that starts before that.
          const std::size_t block_on = std::min(limit + score2cs::kernel_block, input.size());
          ASSERT_LE(actual.stopped_at,
                    std::max(block_on, run(scalar, input, block_on, start).stopped_at));
          const outcome expected = run(scalar, input, std::max(limit, actual.stopped_at), start);
          EXPECT_EQ(actual.state.at_line_start, expected.state.at_line_start);
          EXPECT_EQ(actual.state.separator_held, expected.state.separator_held);
          if (actual.stopped_at == expected.stopped_at && actual.text == expected.text) continue;
          const auto parted = std::mismatch(actual.text.begin(), actual.text.end(),
                                            expected.text.begin(), expected.text.end());
          const auto from = static_cast<std::size_t>(parted.first - actual.text.begin());
          ADD_FAILURE() << "round " << round << " of " << input.size() << " ending "
                        << testing::PrintToString(input.substr(input.size() - 30)) << " up to "
                        << limit << ": stopped at " << actual.stopped_at << ", not "
                        << expected.stopped_at << "; from " << from << " "
                        << testing::PrintToString(actual.text.substr(from, 40)) << " for "
                        << testing::PrintToString(expected.text.substr(from, 40));
          return;
        }
      }
    }
  }
}

}  // namespace

// The comment stripping that every kernel's removal shares, on the masks
// of the plain C++ scan, block by block against the comment rule taken a
// byte at a time: which bytes of each block stay, and what it says between
// blocks (where it is, whether it took the next block's first byte, where
// an open comment opened and whether removed bytes end right there), both
// where it resolves every block at once and where it walks the blocks of
// few marks.
struct byte_rule {
  using place = score2cs::comment_stripper::place;
  std::vector<bool> removed;
  std::vector<place> after;            // where the rule is after each byte
  std::vector<std::size_t> mark;       // where the mark that holds each byte starts
  std::vector<std::size_t> opened_at;  // where the comment that holds each byte opened

  explicit byte_rule(const std::string& score) {
    place where = place::text;
    std::size_t opened = 0;
    for (std::size_t i = 0; i < score.size();) {
      const char byte = score[i], next = i + 1 < score.size() ? score[i + 1] : '\0';
      bool gone = true;
      std::size_t size = 1;  // of the mark at i
      if (where == place::breaks_after && byte != '\n' && byte != '\r') where = place::text;
      if (where == place::text) {
        if (byte == '/' && (next == '/' || next == '*')) {
          where = next == '/' ? place::line_comment : place::block_comment;
          opened = i;
          size = 2;
        } else {
          gone = false;
        }
      } else if (where == place::line_comment && byte == '\n') {
        where = place::breaks_after;
      } else if (where == place::block_comment && byte == '*' && next == '/') {
        where = place::breaks_after;
        size = 2;
      }
      for (std::size_t j = i; j < i + size && j < score.size(); ++j) {
        removed.push_back(gone);
        after.push_back(where);
        mark.push_back(i);
        opened_at.push_back(opened);
      }
      i += size;
    }
  }
};

template <bool every_block>
void expect_stripped_by_the_rule(const std::string& score) {
  const byte_rule rule(score);
  const auto* bytes = reinterpret_cast<const unsigned char*>(score.data());
  score2cs::comment_stripper comments;
  for (std::size_t base = 0; base + 64 < score.size(); base += 64) {
    SCOPED_TRACE("block at " + std::to_string(base));
    std::uint64_t removed = 0;
    for (unsigned i = 0; i < 64; ++i)
      removed |= std::uint64_t{rule.removed[base + i]} << i;
    ASSERT_EQ(comments.kept<every_block>(score2cs::scalar_strip::scan(bytes + base), bytes + base),
              ~removed);
    // A comment's mark that starts at the block's last byte takes the next.
    const bool taken = rule.mark[base + 64] == base + 63;
    ASSERT_EQ(comments.taken_ahead(), taken ? 1u : 0u);
    const std::size_t last = base + 63 + comments.taken_ahead();
    ASSERT_EQ(static_cast<int>(comments.where()), static_cast<int>(rule.after[last]));
    if (comments.in_comment()) {
      const std::size_t opened = rule.opened_at[last];
      ASSERT_EQ(comments.opened_at(), bytes + opened);
      ASSERT_EQ(comments.removal_end() == comments.opened_at(),
                opened > 0 && rule.removed[opened - 1]);
    }
  }
}

// Scores of comment marks, dense or among text, so that comments hold each
// other's openings, share bytes with closes, open and close at a block's
// last byte and run across blocks in every way.
TEST(CommentStripper, KeepsWhatTheCommentRuleKeepsBlockByBlock) {
  const char marks[] = {'/', '*', '\n', '\r', '/', '*', 'a', ' '};
  std::mt19937 random(20261217);
  for (int round = 0; round < 3000; ++round) {
    std::string score(65 + random() % 448, 'a');
    const unsigned spread = 1 + round % 4 * 3;
    for (char& byte : score)
      byte = random() % spread == 0 ? marks[random() % sizeof marks] : 'a';
    SCOPED_TRACE(score);
    expect_stripped_by_the_rule<true>(score);
    expect_stripped_by_the_rule<false>(score);
  }
}

// Each case at every offset around a block's end: comments that end right
// before another opens and runs on, marks split by the block's end, and
// breaks carried across it.
TEST(CommentStripper, KeepsWhatTheCommentRuleKeepsAcrossABlocksEnd) {
  const char* const cases[] = {"/* c */// open to the end",
                               "// c\n\r\n/* open to the end",
                               "x//\n/* open to the end",
                               "/*/ still open */ x",
                               "/**/x",
                               "/* c *//* open to the end",
                               "a */ b // c\n\n\r\n d",
                               "// c /* d\n e */ f",
                               "/* c // d */ e\n",
                               "x*//* open to the end",
                               "x\n// c\r\n\n// open to the end"};
  for (const char* piece : cases) {
    for (std::size_t at = 50; at < 66; ++at) {
      std::string score = std::string(at, 'a') + piece;
      score.resize(200, 'a');
      SCOPED_TRACE(score);
      expect_stripped_by_the_rule<true>(score);
      expect_stripped_by_the_rule<false>(score);
    }
  }
}

// The plain C++ scan finds the marks eight bytes at a time in a word: among
// them, bytes one bit away from a mark (the top bit in particular, which its
// arithmetic sets apart), zeros and 0xFF count as text.
TEST(CommentStripper, TellsTheMarksFromBytesOneBitAway) {
  std::string bytes = {'\0', '\xff'};
  for (const char mark : {'/', '*', '\n', '\r'}) {
    bytes += mark;
    for (unsigned bit = 0; bit < 8; ++bit)
      bytes += static_cast<char>(mark ^ (1u << bit));
  }
  std::mt19937 random(20261218);
  for (int round = 0; round < 500; ++round) {
    std::string score(65 + random() % 200, 'a');
    for (char& byte : score)
      byte = bytes[random() % bytes.size()];
    SCOPED_TRACE(testing::PrintToString(score));
    expect_stripped_by_the_rule<false>(score);
  }
}
