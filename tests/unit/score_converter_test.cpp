#include "score_converter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using score2cs::convert_score;
using namespace std::string_literals;

struct conversion {
  const char* what;
  std::string score;
  std::string text;  // the converted text, from after the declaration's opening quote
};

// Each case runs with the score handed over whole and in small pieces, so that
// every look-ahead and every comment also meets the end of a block.
const std::vector<std::size_t> piece_sizes = {0, 1, 2, 3, 7};

// And streamed, as a score file is, through buffers of these sizes.
const std::vector<std::size_t> chunk_sizes = {1, 3, 64, 4096};

void expect_conversions(const std::vector<conversion>& cases) {
  for (const conversion& c : cases) {
    for (std::size_t piece_size : piece_sizes) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece_size));
      EXPECT_EQ(convert_score(c.score, piece_size), c.text);
    }
    for (std::size_t chunk_size : chunk_sizes) {
      SCOPED_TRACE(std::string(c.what) + ", streamed in chunks of " + std::to_string(chunk_size));
      EXPECT_EQ(score2cs::convert_score_streamed(c.score, chunk_size), c.text);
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
  EXPECT_EQ(line.size(), 252u);
  // Twice: the first run of a score and later ones take different paths.
  const std::string score = line + "\n" + line + "\r\n";
  const std::string text = line + " \" +\n\"" + line + " \"";
  EXPECT_EQ(convert_score(score), text);
  EXPECT_EQ(convert_score(score, 1), text);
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
  const std::string score =
      "x = 1\n"
      "\n"
      "y = \"two\" /* note */\n"
      "z = x / 2  // half\n"
      "print(z)\n";
  EXPECT_EQ(convert_score(score), "x = 1 \" +\n\"y = \\\"two\\\" z = x / 2  print(z) \"");
}

// A score far past the first 32 KiB chunk, whose conversion is known line by
// line: every line holds a quote, a comment inside it and a division.
TEST(ScoreConverter, LargeScoreComesOutWhole) {
  std::string score;
  std::string text;
  for (int i = 0; i < 50000; ++i) {
    std::string n = std::to_string(i);
    score += "line " + n + " \"q\" /* c */ x/" + n + "\r\n\n";
    if (i != 0) text += " \" +\n\"";
    text += "line " + n + " \\\"q\\\"  x/" + n;
  }
  text += " \"";
  ASSERT_GT(text.size(), 1000000u);
  EXPECT_EQ(convert_score(score), text);
  EXPECT_EQ(convert_score(score, 4093), text);
}

}  // namespace

namespace {

// Records all that the converter tells a listener.
class recorded final : public score2cs::score_listener {
 public:
  void pieces(batch<piece_place> pieces) override {
    for (std::size_t i = 0; i < pieces.count; ++i)
      heard_pieces += "P" + std::to_string(pieces.places[i].text_offset) + "<" +
                      std::to_string(pieces.places[i].offset) + " ";
  }
  void comments(batch<comment_place> comments) override {
    for (std::size_t i = 0; i < comments.count; ++i)
      heard_comments += (comments.places[i].what == comment_kind::line ? "line@" : "block@") +
                        std::to_string(comments.places[i].offset) + " ";
  }
  // Pieces and comments are told apart, each in order.
  std::string all() const { return heard_pieces + "| " + heard_comments; }

 private:
  std::string heard_pieces;
  std::string heard_comments;
};

// The listener hears the same, and the text is the same, however the score
// arrives: a refill may fall between a CR and its LF, or inside a comment.
TEST(ScoreConverter, TellsTheListenerWhereEverythingComesFrom) {
  const std::string score = "a // x\n/* b */c / d /*/ e */\"//\"\r\n\r/";
  for (std::size_t piece_size : piece_sizes) {
    SCOPED_TRACE("pieces of " + std::to_string(piece_size));
    score2cs::string_source source(score, piece_size);
    score2cs::byte_reader reader(source);
    score2cs::score_buffer text;
    recorded heard;
    score2cs::convert_score(reader, text, heard);
    EXPECT_EQ(heard.all(), "P0<0 P2<14 P8<28 P10<35 | line@2 block@7 block@20 line@29 ");
    EXPECT_EQ(text.to_string(), convert_score(score));
  }
}

// What a listener hears, with the given kernel pinned.
std::string heard_with(const score2cs::named_text_kernel& kernel, const std::string& score,
                       std::size_t piece_size, std::string& text) {
  EXPECT_TRUE(score2cs::pin_text_kernel(kernel.name));
  score2cs::string_source source(score, piece_size);
  score2cs::byte_reader reader(source);
  score2cs::score_buffer buffer;
  recorded heard;
  score2cs::convert_score(reader, buffer, heard);
  text = buffer.to_string();
  return heard.all();
}

// A mapped conversion runs through the same kernels as any other: with every
// kernel, at every offset in a block, it gives the text that the unmapped
// conversion gives, and the listener hears what it hears with the scalar one.
TEST(ScoreConverter, MappedAndUnmappedAgreeWithEveryKernelAtEveryOffset) {
  const std::vector<score2cs::named_text_kernel> kernels = score2cs::runnable_text_kernels();
  const std::string pieces[] = {"\"",
                                "\n",
                                "\r",
                                "\r\n",
                                "\n\n\r",
                                "a\nb",
                                "/",
                                "x / y",
                                "/\n",
                                "//x\n",
                                "/*x*/",
                                "a//b\r\n\"",
                                "\n/*/ */\n",
                                "/* \n */\n\ny",
                                "\r/",
                                "a\r\n\r\nb/c",
                                "\"\n\"\r\n\"/*",
                                "\n\n\n\n\n\n\n\n\n\nq",
                                "//" + std::string(40, 'x') + "\r\n",
                                "/*" + std::string(40, '\n') + "*/"};
  for (const std::string& piece : pieces) {
    for (std::size_t offset = 0; offset < 2 * score2cs::kernel_block; ++offset) {
      for (const std::string& tail : {std::string(), std::string(70, 'b') + "\n" + piece}) {
        const std::string score = std::string(offset, 'a') + piece + tail;
        for (std::size_t piece_size : {std::size_t{0}, std::size_t{5}}) {
          std::string scalar_text;
          const std::string expected = heard_with(kernels.front(), score, piece_size, scalar_text);
          for (const score2cs::named_text_kernel& kernel : kernels) {
            SCOPED_TRACE(std::string(kernel.name) + ": " + testing::PrintToString(score) +
                         ", pieces of " + std::to_string(piece_size));
            std::string text;
            EXPECT_EQ(heard_with(kernel, score, piece_size, text), expected);
            EXPECT_EQ(text, convert_score(score, piece_size, kernel.run));
          }
        }
      }
    }
  }
  score2cs::pin_text_kernel(kernels.back().name);
}

}  // namespace
