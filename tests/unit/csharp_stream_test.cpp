/*
 * Holds the streaming generator to the one that sees the whole score: both must give the same
 * outcome and, on success, the same bytes. stream_in_pieces cuts a score at given offsets, hands
 * the pieces to take in order until it declines, calls finish once and reads the value's size
 * after that; a sink in memory gathers the output. The shared list of scores mixes valid text, odd
 * encodings and failures, and is run with many cuts and with each text kernel the processor
 * supports. Smaller tests check where literals are cut and how the value is counted.
 */
#include "csharp_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csharp_names.hpp"
#include "csharp_source.hpp"
#include "score_converter.hpp"
#include "text_kernels.hpp"

namespace {

using outcome = score2cs::csharp_source_stream::outcome;
using namespace std::string_literals;

// The count decides how much is appended, so a piece needs no NUL at its end and may hold one
// inside.
struct text_sink final : score2cs::csharp_sink {
  void write(const char* bytes, std::size_t count) override { text.append(bytes, count); }
  std::string text;
};

struct streamed {
  outcome result;
  std::string text;
  std::uint64_t value_size;
};

// The namespace matters to the tests below, as it sets how deep the constant's literals are
// indented.
const score2cs::csharp_names names{"App.Music", "Scores", "Tune", true};

// The score handed to the stream in the pieces that `cuts` (offsets, in
// order) make of it.
streamed stream_in_pieces(const std::string& score, const std::vector<std::size_t>& cuts,
                          std::size_t literal_size = score2cs::csharp_literal_size) {
  // Declared before the stream, so it is destroyed after the stream that writes to it.
  text_sink sink;
  score2cs::csharp_source_stream stream("music/tune.score", names, sink, literal_size);
  std::size_t at = 0;
  bool going = true;
  for (std::size_t cut : cuts) {
    // Once take has returned false it isn't called again, though the loop runs on. The offsets
    // must rise and stay within the score, as cut - at is unsigned; equal neighbours give an empty
    // piece.
    going =
        going && stream.take(reinterpret_cast<const unsigned char*>(score.data()) + at, cut - at);
    at = cut;
  }
  // The rest after the last cut, which is the whole score when there are no cuts and may be empty.
  if (going)
    stream.take(reinterpret_cast<const unsigned char*>(score.data()) + at, score.size() - at);
  // finish is called after a refused piece too, since it is what reports the failure as an
  // outcome.
  const outcome result = stream.finish();
  return {result, sink.text, stream.value_size()};
}

// Blocks of `size` bytes.
std::vector<std::size_t> blocks_of(std::size_t score_size, std::size_t size) {
  // Only cuts inside the score are listed: 7 bytes in blocks of 3 give 3 and 6, and the last byte
  // is left to the final piece. A block as large as the score gives no cut.
  std::vector<std::size_t> cuts;
  for (std::size_t at = size; at < score_size; at += size)
    cuts.push_back(at);
  return cuts;
}

std::string utf16(const std::u16string& text, bool big_endian) {
  // The byte order mark comes first, so the score can be read without naming its encoding. U+00E9
  // then follows as 00 E9 in big endian and E9 00 in little endian.
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// A score long enough for the 16384-byte literal boundary to fall inside
// an escape, a character beyond the BMP and a comment, a little further on
// each time: `lead` bytes of plain text first.
std::string across_literal_boundary(std::size_t lead) {
  std::string score(lead, 'a');
  score += "\"\\\\\\u00e9\xC3\xA9\xF0\x9D\x84\x9E\\U0001D11E\\x1\t\"/* c */ \\uD834\n\\uDD1E\r\n";
  // Doubled, so that after the first boundary another plain run and the same mix follow.
  return score + score;
}

// The scores that the stream must make exactly as make_csharp_source does,
// or fail where it fails.
std::vector<std::string> scores() {
  // Other tests pick entries by position, so a new score in front of the first few would change
  // what they check. The entry with a single x after UTF-16 text ends in half a unit.
  std::vector<std::string> list = {
      "",
      "x\n",
      "x = 1\n\ny = \"two\" /* note */\nz = x / 2  // half\nprint(z)\n",
      "say \"hi\" // a \"comment\"\n\"q\"\n\n",
      "\\t \\n \\\\ \\' \\0 \\a \\b \\e \\f \\r \\v \\x41 \\x4142g \\x1 \\u00e9 \\U0001D11E\n",
      "\\uD834\\uDD1E \\uDD1E\\uD834 \\uD834x \\uD834\n\\uDD1E\n\\uD834",
      "\xC3\xA9 \xE2\x99\xAA \xF0\x9D\x84\x9E \xE2\x80\xA8\xC2\x85\x01\x7F\t\n",
      "a\r\nb\r\n\r\nc\rd\r",
      "// only\n/* comments */\n\n",
      "a /* b */ c\n\t\xF0\x9D\x84\x9E /* open\nrest\n",
      "a // b",
      "a /",
      "a /**/ b /*/ c */ d //",
      "\xEF\xBB\xBFx\n",
      "x\xEF\xBB\xBF\n",
      "\"\\\\\" + \"\n",
      utf16(u"\u00e9\U0001D11E\"x\" /* c */\r\n\\u0041\r\n", false),
      utf16(u"\xD834 lone \xDD1E\n\xD834", true),
      utf16(u"odd", false) + "x",
      utf16(u"", true),
      // Failures.
      "\\q\n",
      "a\\",
      "a\\\n",
      "b\\\"c\n",
      "\\x\n",
      "\\u12\n",
      "\\U00110000\n",
      "\\U0010FFFF \\U0000D834\n",
      "\xFF\n",
      "\xE9t\xE9\n",
      "x\r\xF0\x9F",
      "// caf\xE9\n",
      "a\0b\0c\0d\0\n\0"s,
      "\xFF\xFE\0\0a\0\0\0"s,
  };
  // UTF-16 and UTF-8 longer than the encoding's sample.
  std::u16string long_utf16;
  // Each round is 14 units, or 28 bytes, so 900 rounds make 25200 bytes and the text goes on well
  // after the encoding has been settled.
  for (int i = 0; i < 900; ++i)
    long_utf16 += u"\u00e9\U0001D11E \"q\" // x\r\n";
  list.push_back(utf16(long_utf16, false));
  list.push_back(utf16(long_utf16, true));
  // The lengths lie on both sides of 16384. With 16383 letters one byte is left, while the quote
  // that comes next needs two as an escape.
  for (std::size_t lead : {16370, 16379, 16380, 16381, 16382, 16383, 16384, 16385, 16390})
    list.push_back(across_literal_boundary(lead));
  std::string long_escapes;
  for (int i = 0; i < 4000; ++i)
    long_escapes += "\\\"\xF0\x9D\x84\x9E\\u00e9/**/\\x41";
  list.push_back(long_escapes + "\n");
  return list;
}

// With each kernel that this processor runs: the scalar steps alone, and
// each vector kernel's scans.
TEST(CsharpStream, MakesWhatMakeCsharpSourceMakesInBlocksOfEverySize) {
  const std::vector<score2cs::named_text_kernel> kernels = score2cs::runnable_text_kernels();
  for (const score2cs::named_text_kernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    // The expected text is made anew under each kernel, so both generators run with the same one.
    score2cs::pin_text_kernel(kernel.name);
    for (const std::string& score : scores()) {
      SCOPED_TRACE(testing::PrintToString(score.substr(0, 80)));
      std::string expected;
      score2cs::csharp_error error;
      std::vector<score2cs::csharp_error> warnings;
      const bool made = score2cs::make_csharp_source(score, "music/tune.score", names, expected,
                                                     error, &warnings);
      // An open comment doesn't stop the source from being made, so it is an outcome of its own
      // between made and failed.
      const outcome expected_outcome = !made              ? outcome::failed
                                       : warnings.empty() ? outcome::made
                                                          : outcome::made_with_open_comment;
      // A failed ASSERT leaves only this lambda, so the other cuts of the same score are still
      // tried.
      auto check = [&](const std::vector<std::size_t>& cuts) {
        const streamed got = stream_in_pieces(score, cuts);
        ASSERT_EQ(got.result, expected_outcome);
        // After a failure only the outcome is compared, since a stream may have written part of
        // its output before it met the fault.
        if (made) {
          ASSERT_EQ(got.text, expected);
        }
      };
      // Tiny blocks split characters, escapes and comment marks; 4095 to 4097 surround a power of
      // two; the last size is larger than any score in the list and hands it over in one piece.
      for (std::size_t size : {1, 2, 3, 7, 64, 4095, 4096, 4097, 65536, 1 << 20}) {
        SCOPED_TRACE(size);
        check(blocks_of(score.size(), size));
      }
      // Two pieces, cut at every offset, for the short scores.
      if (score.size() < 400) {
        // Both ends are included, so an empty first piece and an empty last one are tried as well.
        for (std::size_t cut = 0; cut <= score.size(); ++cut) {
          SCOPED_TRACE(cut);
          check({cut});
        }
      }
    }
  }
  score2cs::pin_text_kernel(kernels.back().name);
}

TEST(CsharpStream, CutsLiteralsWhereCsharpLiteralsCutsThem) {
  // Small literals: every boundary falls beside an escape somewhere.
  for (const std::string& score : {across_literal_boundary(3), scores()[4], scores()[5]}) {
    // The reference takes the long way: the score is converted to C# text, read back to its value,
    // and cut by csharp_literals with the same size as the stream.
    const std::string text = score2cs::convert_score(score);
    std::u16string value;
    std::size_t error_at = 0;
    std::string error;
    ASSERT_TRUE(score2cs::csharp_value_of(text, value, error_at, error)) << error;
    for (std::size_t size : {1, 2, 5, 7, 11}) {
      SCOPED_TRACE(size);
      const streamed got = stream_in_pieces(score, blocks_of(score.size(), 3), size);
      ASSERT_EQ(got.result, outcome::made);
      EXPECT_EQ(got.value_size, value.size());
      const std::string indent(12, ' ');  // inside a namespace
      const std::string literals = score2cs::csharp_literals(value, indent, size);
      // Anchoring the match between the equals sign and the semicolon makes it cover the whole
      // constant, so a surplus literal at either end would be noticed.
      EXPECT_NE(got.text.find("=\n" + indent + literals + ";\n"), std::string::npos) << got.text;
    }
  }
}

TEST(CsharpStream, CountsTheValueInUtf16Units) {
  // Each line adds a space for its end, and a last line without a line break gets one too: the
  // clef alone in UTF-16 is two units plus that space, 3. An empty score has no line and counts 0.
  struct {
    std::string score;
    std::uint64_t units;
  } cases[] = {
      {"", 0},
      {"ab\n", 3},                                         // "ab "
      {"\xF0\x9D\x84\x9E\n\\U0001D11E\n", 2 + 1 + 2 + 1},  // two units each, and the spaces
      {"\\uD834\n", 2},
      {utf16(u"\U0001D11E", false), 3},
  };
  for (const auto& c : cases) {
    // Blocks of one byte split every character and escape that is longer than a byte, so the count
    // can't depend on seeing them whole.
    const streamed got = stream_in_pieces(c.score, blocks_of(c.score.size(), 1));
    EXPECT_EQ(got.result, outcome::made);
    EXPECT_EQ(got.value_size, c.units) << c.score;
  }
}

}  // namespace
