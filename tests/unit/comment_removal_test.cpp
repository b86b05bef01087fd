#include "comment_removal.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "score_converter.hpp"
#include "text_kernels.hpp"
#if SCORE2CS_SIMDE_KERNEL
#include "avx512_kernel_simde.hpp"
#endif

namespace {

using namespace std::string_literals;
using score2cs::remove_comments;

// What the converter alone makes of a score, on the reference kernel.
std::string converted(const std::string& score) {
  return score2cs::convert_score(score, 0, score2cs::convert_text_scalar);
}

struct named_removal {
  std::string name;
  score2cs::comment_removal_kernel run;
  score2cs::comment_removal_steps steps;
};

// Every runnable kernel's removal, and the AVX-512 one through SIMDe.
std::vector<named_removal> removals() {
  std::vector<named_removal> all;
  for (const score2cs::named_text_kernel& kernel : score2cs::runnable_text_kernels())
    all.push_back({kernel.name, score2cs::comment_removal_of(kernel.name),
                   score2cs::comment_removal_steps_of(kernel.name)});
#if SCORE2CS_SIMDE_KERNEL
  all.push_back({"avx512-simde", score2cs::avx512_removal_through_simde(),
                 score2cs::avx512_removal_steps_through_simde()});
#endif
  return all;
}

const score2cs::comment_removal_kernel scalar_removal = score2cs::comment_removal_of("scalar");

// The score's bytes less its comments convert as the score does, and every
// kernel's removal, given the score in blocks of any size, keeps the same
// bytes as the scalar one given it whole.
void expect_removed_alike(const std::string& score, const std::vector<std::size_t>& blocks) {
  const std::string kept = remove_comments(score, score.size() + 1, scalar_removal);
  ASSERT_EQ(converted(kept), converted(score));
  static const std::vector<named_removal> all = removals();
  for (const named_removal& removal : all) {
    for (std::size_t block : blocks) {
      SCOPED_TRACE(removal.name + ", blocks of " + std::to_string(block));
      ASSERT_EQ(remove_comments(score, block, removal.run), kept);
    }
  }
}

TEST(CommentRemoval, KeepsWhatConvertsAsTheWholeScore) {
  struct case_t {
    const char* what;
    std::string score;
    std::string kept;
  };
  const case_t cases[] = {
      {"no comment", "a/b*c\n\"q\"\n", "a/b*c\n\"q\"\n"},
      {"line comment and its breaks", "a//x\n\n\r\nb\n", "ab\n"},
      {"block comment and its breaks", "a/*x*/\r\n\nb", "ab"},
      {"text after a comment keeps its breaks", "/*x*/ \n\nb", " \n\nb"},
      {"carriage return in a line comment", "//x\r\rx\ny", "y"},
      {"unterminated line comment", "a\n//x", "a\n"},
      {"unterminated block comment", "a\n/*x\n*", "a\n"},
      {"slash asterisk slash", "/*/x*/y", "y"},
      {"asterisks before the close", "/***x**/y", "y"},
      {"empty block comment", "/**/y", "y"},
      {"close then slash", "/*x*//y", "/y"},
      {"close then comment", "/*x*//*y*/z", "z"},
      {"close then line comment", "/*x*///y\nz", "z"},
      {"closer outside a comment", "a*/b", "a*/b"},
      {"slash at the end", "a/", "a/"},
      {"slash asterisk at the end", "a/*", "a"},
      {"comments in a row", "//a\n//b\n/*c*/\n//d", ""},
      {"line comment opens in a block comment", "/* // */a", "a"},
      {"block comment opens in a line comment", "// /*\na*/", "a*/"},
      {"NUL and invalid UTF-8", "\0/\0/*\0*/\xff\xc3"s, "\0/\0\xff\xc3"s},
      {"quote in a comment", "a/*\"*/\"\n", "a\"\n"},
      {"asterisk at the end", "a*", "a*"},
      {"carriage return at the end", "a\r", "a\r"},
      {"line comment opening at the end", "a//", "a"},
      {"slash in a block comment at the end", "a/*x/", "a"},
      {"close at the end", "a/*x*/", "a"},
      {"breaks after a comment at the end", "a//x\n\r\n\r", "a"},
  };
  std::vector<std::size_t> blocks = {1, 2, 3, 63, 64, 65, 127, 4096};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(remove_comments(c.score, c.score.size() + 1, scalar_removal), c.kept);
    // Each edge of the case at every offset of a kernel's blocks of 64.
    for (std::size_t offset = 0; offset < 130; ++offset) {
      SCOPED_TRACE("after " + std::to_string(offset) + " bytes");
      std::string prefix(offset, 'p');
      if (offset > 2) prefix[offset / 2] = '\n';
      expect_removed_alike(prefix + c.score, blocks);
      expect_removed_alike(prefix + c.score + "\nq", blocks);
    }
  }
}

TEST(CommentRemoval, PassesTheRestWhereItIsInText) {
  // Asked to pass the rest at any point, in a comment or the breaks after
  // one too, it leaves what converts as the whole score.
  const std::string line = "a /* b\n */\n\n c // d\r\n\"e\"/f\n/*/ g **/ h\n";
  std::string score;
  for (int i = 0; i < 40; ++i)
    score += line.substr(i % 7) + std::string(i % 5, '\n');
  const std::string text = converted(score);
  for (const named_removal& removal : removals()) {
    for (std::size_t block : {1, 50, 64, 200}) {
      for (std::size_t after = 0; after < score.size(); after += 1 + after % 13) {
        SCOPED_TRACE(removal.name + ", blocks of " + std::to_string(block) + ", passing after " +
                     std::to_string(after));
        const std::string kept = remove_comments(score, block, removal.run, after);
        ASSERT_EQ(converted(kept), text);
      }
    }
  }
  // Asked before the first block, it leaves the whole score as it is.
  EXPECT_EQ(remove_comments("a\n/* b", 1, scalar_removal, 0), "a\n/* b");
}

TEST(CommentRemoval, KeepsWhatConvertsAsRandomScoresOfManyComments) {
  std::mt19937 random(20261217);
  const char marks[] = {'/', '/', '*', '*', '\n', '\r', '"', '\0'};
  for (int round = 0; round < 300; ++round) {
    std::string score(random() % 3000, 'a');
    // Denser marks in some rounds, sparser in others.
    const unsigned spread = 1 + random() % 8;
    for (char& byte : score)
      if (random() % spread == 0) byte = marks[random() % sizeof marks];
    const std::size_t block = 1 + random() % 700;
    SCOPED_TRACE("round " + std::to_string(round));
    expect_removed_alike(score, {block, 64, 4096});
  }
}

// A side that does each piece at once, on the caller's thread, counting
// them: the split tested apart from any thread.
class side_at_once final : public score2cs::side_work {
 public:
  void start(void (*work)(void*), void* context) override {
    work(context);
    ++pieces;
  }
  void finish() override {}
  int pieces = 0;
};

TEST(CommentRemoval, SharedWithASideKeepsTheSameBytes) {
  constexpr std::size_t shared = score2cs::comment_remover::shared_from;
  const std::string line = "c4 /* x */ d4 // e\r\n\"f\" g/h *\n\n";
  std::string lines;
  while (lines.size() < 5 * shared)
    lines += line;
  // The first line's start after a block's middle lies in a comment of many
  // lines: the side's guess is wrong, and the half is walked again.
  std::string long_comment = std::string(shared / 2 + 1000, 'a') + "/*";
  while (long_comment.size() < 2 * shared)
    long_comment += " x //\n";
  long_comment += "*/\n\nb\n" + lines;
  struct case_t {
    const char* what;
    std::string score;
    bool splits;
  };
  const case_t cases[] = {
      {"lines of comments", lines, true},
      {"a comment of many lines over the split", long_comment, true},
      {"no line's start to split at", std::string(3 * shared, 'a') + "// z\nq", false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept = remove_comments(c.score, c.score.size() + 1, scalar_removal);
    ASSERT_EQ(converted(kept), converted(c.score));
    for (const named_removal& removal : removals()) {
      for (std::size_t block : {shared - 200, shared, shared + 4099, 4 * shared}) {
        SCOPED_TRACE(removal.name + ", blocks of " + std::to_string(block));
        side_at_once side;
        EXPECT_EQ(remove_comments(c.score, block, removal.run, removal.steps, side), kept);
        // Blocks under the size (with the few bytes held back from the last)
        // are never shared; the others are where a line starts in them.
        if (block < shared || !c.splits) {
          EXPECT_EQ(side.pieces, 0);
        } else {
          EXPECT_GT(side.pieces, 0);
        }
      }
    }
  }
}

TEST(CommentRemoval, SharedWithASideKeepsWhatConvertsAsRandomScores) {
  std::mt19937 random(20261218);
  const char* const pieces[] = {"/*", "*/", "//", "\n", "\r\n", "\n\n", "\"", "*", "/", "ab"};
  for (int round = 0; round < 12; ++round) {
    std::string score;
    const std::size_t size = 2 * score2cs::comment_remover::shared_from + random() % 300000;
    while (score.size() < size) {
      score += std::string(random() % 90, 'a');
      score += pieces[random() % (sizeof pieces / sizeof *pieces)];
    }
    const std::string kept = remove_comments(score, score.size() + 1, scalar_removal);
    ASSERT_EQ(converted(kept), converted(score));
    for (const named_removal& removal : removals()) {
      SCOPED_TRACE(removal.name + ", round " + std::to_string(round));
      side_at_once side;
      const std::size_t block = score2cs::comment_remover::shared_from + random() % 200000;
      EXPECT_EQ(remove_comments(score, block, removal.run, removal.steps, side), kept);
    }
  }
}

}  // namespace
