#include "score_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "same_text.hpp"
#include "score_converter.hpp"
#include "text_kernels.hpp"

namespace {

using score2cs::score_map;

score_map map_of(const std::string& score, std::string* text = nullptr) {
  score_map map(score);
  std::string converted = score2cs::convert_and_map(score, map);
  if (text != nullptr) *text = converted;
  return map;
}

// Each score byte's line, as a CR LF, a lone CR and a lone LF end lines,
// in comments too.
TEST(ScoreMap, LinesOfScoreBytes) {
  const struct {
    std::string score;
    std::vector<std::size_t> lines;  // of each byte
    std::size_t count;
  } cases[] = {
      {"", {}, 0},
      {"a", {1}, 1},
      {"a\n", {1, 1}, 1},
      {"a\r\nb", {1, 1, 1, 2}, 2},
      {"a\rb\n\nc", {1, 1, 2, 2, 3, 4}, 4},
      {"/* a\r\n b */x\r", {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}, 2},
      {"// a\rb\nc", {1, 1, 1, 1, 1, 2, 2, 3}, 3},  // a line comment ends at LF, lines at CR too
      {"\r\r\n", {1, 2, 2}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    score_map map = map_of(c.score);
    for (std::size_t offset = 0; offset < c.lines.size(); ++offset)
      EXPECT_EQ(map.line_of(offset), c.lines[offset]) << offset;
    EXPECT_EQ(map.line_count(), c.count);
  }
}

// The converted text's bytes map to the line that their piece came from:
// a literal joined across a comment keeps the lines apart.
TEST(ScoreMap, LinesOfTextPieces) {
  const struct {
    std::string score;
    std::string text_byte;  // a byte that stands once in the converted text
    std::size_t line;
  } cases[] = {
      {"a\nb\n", "b", 2},
      {"a // note\nb\"c\n", "b", 2},         // joined by a line comment
      {"a /* x\ny */ b\n", "b", 2},          // a block comment across the break
      {"x\r\n\r\ny\rz\n", "z", 4},           // CR LF, blank lines, a lone CR
      {"a\n/* one\ntwo */ q \\\n", "q", 3},  // after a block comment's end
      {"  /\n", "/", 1},                     // a plain slash before a break
      {"p/\rq", "q", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    std::string text;
    score_map map = map_of(c.score, &text);
    std::size_t at = text.find(c.text_byte);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(map.line_of_text(at), c.line) << text;
  }
}

// The same from a map that keeps no pieces, as the page's summary makes.
TEST(ScoreMap, CommentsWithTheirLines) {
  const std::string score = "a // x\n/* y\n*/ b /* z */\r\n//";
  for (bool keeps_pieces : {true, false}) {
    score_map map(score, keeps_pieces);
    score2cs::convert_and_map(score, map);
    ASSERT_EQ(map.comments().size(), 4u);
    std::vector<std::size_t> lines, offsets;
    std::vector<bool> line_comments;
    for (const score2cs::comment_place& comment : map.comments()) {
      lines.push_back(map.line_of(comment.offset));
      offsets.push_back(comment.offset);
      line_comments.push_back(comment.what == score2cs::comment_kind::line);
    }
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 3, 4}));
    EXPECT_EQ(offsets, (std::vector<std::size_t>{2, 7, 17, 26}));
    EXPECT_EQ(line_comments, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(map.line_count(), 4u);
  }
}

// The map is made by the scalar machine, the plain conversion by the vector
// kernels: both give the same text and say alike whether the score ends in
// a comment, for scores long enough for the windows, scores that give the
// most text a byte (quotes, a break after every byte), scores of more than
// one of the map's 64 KiB pieces, and scores that end in each kind of
// comment, opened in the last piece or long before it.
TEST(ScoreMap, MapsTheConvertersConversion) {
  const std::string scores[] = {"",
                                "\"",
                                "a // x\n/* y */ \"z\"\n/",
                                "a//x\r",
                                "a/*x*",
                                std::string(100000, '"'),
                                [] {
                                  std::string lines;
                                  for (int i = 0; i < 50000; ++i)
                                    lines += i % 3 == 0 ? "\"\n" : i % 3 == 1 ? "a\r" : "b\r\n";
                                  return lines;
                                }(),
                                [] {
                                  std::string lines;
                                  for (int i = 0; i < 3000; ++i)
                                    lines += "x/" + std::to_string(i) + " \"q\" /* c\n*/ // d\r\n";
                                  return lines;
                                }(),
                                "/*" + std::string(70000, '*') + "/ a\n",
                                "a\n/*" + std::string(70000, '/')};
  for (const std::string& score : scores) {
    SCOPED_TRACE(score.substr(0, 8) + ", " + std::to_string(score.size()) + " bytes");
    score_map map(score);
    const std::string text = score2cs::convert_and_map(score, map);
    EXPECT_EQ(map.ends_in_comment(), score2cs::ends_in_comment(score));
    for (const score2cs::named_text_kernel& kernel : score2cs::runnable_text_kernels()) {
      SCOPED_TRACE(kernel.name);
      EXPECT_TRUE(same_text(score2cs::convert_score(score, 0, kernel.run), text));
    }
  }
}

}  // namespace
