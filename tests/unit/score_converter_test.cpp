#include "score_converter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "same_text.hpp"
#include "text_kernels.hpp"

namespace {

using score2cs::convert_score;
using namespace std::string_literals;

struct conversion {
  const char* what;
  std::string score;
  std::string text;  // the converted text, from after the declaration's opening quote
};

// Whole, and in pieces of a byte or a few, so that every look-ahead meets a
// piece's end; and of about the 192 bytes that a vector kernel needs before
// a piece's end to convert a window of it.
const std::size_t piece_sizes[] = {0, 1, 2, 3, 7, 64, 191, 192, 193, 4093};

// The score between block comments long enough for the vector windows to
// convert it, which changes nothing of its text: the first leaves the
// machine as at the start, and the line break in front of the last ends
// what the end would have ended (a line, a slash held back, a line comment),
// or else stands in a block comment left open.
std::string padded(const std::string& score) {
  const std::string comment = "/*" + std::string(300, ' ') + "*/";
  return comment + score + "\n" + comment;
}

// Each case with every kernel, in pieces of every size, as it is and padded.
void expect_conversions(const std::vector<conversion>& cases) {
  for (const score2cs::named_text_kernel& kernel : score2cs::runnable_text_kernels()) {
    for (const conversion& c : cases) {
      for (const std::string& score : {c.score, padded(c.score)}) {
        for (std::size_t piece_size : piece_sizes) {
          SCOPED_TRACE(std::string(c.what) + (score.size() != c.score.size() ? ", padded" : "") +
                       ", " + kernel.name + ", pieces of " + std::to_string(piece_size));
          EXPECT_EQ(convert_score(score, piece_size, kernel.run), c.text);
        }
      }
    }
  }
}

TEST(ScoreConverter, LinesBecomeLiteralsJoinedByPlus) {
  expect_conversions({
      {"one line", "abc\n", "abc \""},
      {"two lines", "a\nb\n", "a \" +\n\"b \""},
      {"blank lines vanish", "\n\n\na\n\n\nb\n\n", "a \" +\n\"b \""},
      {"spaces and tabs make a line", "  \t\nb\n", "  \t \" +\n\"b \""},
      {"trailing whitespace kept", "a  \t\n", "a  \t \""},
      {"CR LF", "a\r\nb\r\n", "a \" +\n\"b \""},
      {"lone CR", "a\rb\r", "a \" +\n\"b \""},
      {"mixed line ends", "a\r\n\r\nb\rc\n", "a \" +\n\"b \" +\n\"c \""},
  });
}

TEST(ScoreConverter, QuotesAreEscapedAndOtherBytesCopied) {
  expect_conversions({
      {"double quotes", "say \"hi\"\n", "say \\\"hi\\\" \""},
      {"a lone quote", "\"", "\\\" \""},
      {"backslashes not doubled", "a\\nb\\\\\n", "a\\nb\\\\ \""},
      {"control and high bytes", "\x01\x1a\x7f\x80\xff\n", "\x01\x1a\x7f\x80\xff \""},
      {"NUL is data", "a\0b\n"s, "a\0b \""s},
      {"UTF-8", "caf\xc3\xa9 \xe2\x99\xaa\n", "caf\xc3\xa9 \xe2\x99\xaa \""},
      {"comment closer outside a comment", "a */ b\n", "a */ b \""},
  });
}

TEST(ScoreConverter, EveryOrdinaryByteValuePassesUnchanged) {
  std::string line;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != '\n' && byte != '\r' && byte != '"' && byte != '/') line += static_cast<char>(byte);
  }
  // Twice: the first line and later ones take different paths.
  expect_conversions(
      {{"every ordinary byte", line + "\n" + line + "\r\n", line + " \" +\n\"" + line + " \""}});
}

TEST(ScoreConverter, PlainSlashKeepsTheByteAfterIt) {
  expect_conversions({
      {"division", "x = y / 2\n", "x = y / 2 \""},
      {"slash ends a line", "a/\nb\n", "a/ \" +\n\"b \""},
      {"slash before CR LF", "a/\r\nb\n", "a/ \" +\n\"b \""},
      {"slash before quote", "/\"\n", "/\\\" \""},
      {"slash before slash-space", "a/ /b\n", "a/ /b \""},
      {"slash at end of input", "a/", "a/ \""},
      {"only a slash", "/", "/ \""},
      {"slash alone on a line", "/\n", "/ \""},
      {"slashes inside a long line", "a long line with 1/4 and x / 2 in it/\"q\"/\n",
       "a long line with 1/4 and x / 2 in it/\\\"q\\\"/ \""},
      {"comments inside a long line", "a long line of text here/*c*/ and more text//c\nb\n",
       "a long line of text here and more textb \""},
  });
}

TEST(ScoreConverter, LineCommentsRunToTheLineFeed) {
  expect_conversions({
      {"comment joins the next line", "a // c\nb\n", "a b \""},
      {"comment-only line", "// c\na\n", "a \""},
      {"comment-only last line", "a\n// c\n", "a \""},
      {"comment before CR LF", "a // c\r\nb\r\n", "a b \""},
      {"lone CR does not end it", "a // c\rb\r\nc\n", "a c \""},
      {"third slash is comment text", "a///b\nc\n", "ac \""},
      {"end of input inside", "a // c", "a  \""},
      {"comment opener in a string", "s = \"http://x\"\nt\n", "s = \\\"http:t \""},
  });
}

TEST(ScoreConverter, BlockCommentsRunToStarSlash) {
  expect_conversions({
      {"inside a line", "a /* x */ b\n", "a  b \""},
      {"spanning lines", "a/* x\n\ny */b\n", "ab \""},
      {"many stars", "a/*** x ***/b\n", "ab \""},
      {"empty comment", "a/**/b\n", "ab \""},
      {"slash star slash does not close", "a/*/ b */c\n", "ac \""},
      {"line break right after joins lines", "a /* x */\nb\n", "a b \""},
      {"only comments and blank lines", "\n// x\n/* y */\n\n", "\""},
      {"comment-only last line", "a\n/* c */", "a \""},
      {"end of input inside", "a /* x", "a  \""},
      {"end of input after a star", "a /* x *", "a  \""},
      {"end of input after the opener", "a /*", "a  \""},
      {"opener in a string", "a \"/*\" b */ c\n", "a \\\" c \""},
  });
}

TEST(ScoreConverter, LastLiteralIsAlwaysClosed) {
  expect_conversions({
      {"empty score", "", "\""},
      {"only line breaks", "\n\r\n\r", "\""},
      {"no line break at the end", "abc", "abc \""},
      {"line comment at the end", "abc // c", "abc  \""},
      {"line comment and line feed at the end", "abc // c\n", "abc  \""},
      {"block comment at the end", "abc /* c */", "abc  \""},
      {"quote at the end", "a\"", "a\\\" \""},
  });
}

TEST(ScoreConverter, WorkedExample) {
  expect_conversions({{"worked example",
                       "x = 1\n"
                       "\n"
                       "y = \"two\" /* note */\n"
                       "z = x / 2  // half\n"
                       "print(z)\n",
                       "x = 1 \" +\n\"y = \\\"two\\\" z = x / 2  print(z) \""}});
}

// A score of many windows, whose conversion is known line by line: every
// line holds a quote, a comment inside it and a division.
TEST(ScoreConverter, LargeScoreComesOutWhole) {
  std::string score;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    std::string n = std::to_string(i);
    score += "line " + n + " \"q\" /* c */ x/" + n + "\r\n\n";
    if (i != 0) text += " \" +\n\"";
    text += "line " + n + " \\\"q\\\"  x/" + n;
  }
  text += " \"";
  for (const score2cs::named_text_kernel& kernel : score2cs::runnable_text_kernels()) {
    for (std::size_t piece_size : {std::size_t{0}, std::size_t{4093}}) {
      SCOPED_TRACE(std::string(kernel.name) + ", pieces of " + std::to_string(piece_size));
      EXPECT_TRUE(same_text(convert_score(score, piece_size, kernel.run), text));
    }
  }
}

// Whether the score ends inside a comment: one opened in the last piece or
// long before it (pieces are of 64 KiB), and one whose close straddles two.
TEST(ScoreConverter, TellsWhetherTheScoreEndsInAComment) {
  const std::string long_text(70000, 'x');
  const std::string to_the_piece_end(65536 - 4, 'x');  // up to a star at the first piece's end
  const struct {
    std::string score;
    bool in_comment;
  } cases[] = {
      {"", false},
      {"a", false},
      {"a/", false},  // a slash held back is text
      {"a//", true},
      {"a//x\r", true},  // only a line feed ends a line comment
      {"a//x\n", false},
      {"a/*", true},
      {"a/*/", true},
      {"a/*x*", true},
      {"a/*x*/", false},
      {"*/", false},
      {"\"//\"", true},
      {"/*" + long_text, true},
      {"/*" + long_text + "*/", false},
      {"//" + long_text + "\ny", false},
      {"a/*" + to_the_piece_end + "*/", false},
      {"a/*" + to_the_piece_end + "*x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score.substr(0, 12) + ", " + std::to_string(c.score.size()) + " bytes");
    EXPECT_EQ(score2cs::ends_in_comment(c.score), c.in_comment);
  }
}

}  // namespace
