#include "console_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using score2cs::console_input_decoder;
using score2cs::utf8_decoder;

// What the decoder makes of console reads, each a string of UTF-16 units.
struct decoded {
  std::string bytes;
  bool score_ended;
  bool line_finished;
};

decoded decode_reads(const std::vector<std::u16string>& reads, bool finish = true) {
  console_input_decoder decoder;
  decoded result{};
  for (const std::u16string& read : reads) {
    std::vector<unsigned char> out(read.size() * console_input_decoder::max_bytes_per_unit);
    std::size_t size = decoder.decode(read.data(), read.size(), out.data());
    result.bytes.append(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
  }
  if (finish) {
    unsigned char out[console_input_decoder::max_bytes_per_unit];
    std::size_t size = decoder.finish(out);
    result.bytes.append(out, out + size);
  }
  result.score_ended = decoder.score_ended();
  result.line_finished = decoder.line_finished();
  return result;
}

const std::u16string high = u"\xD834";  // U+1D11E, split into its two units
const std::u16string low = u"\xDD1E";
const std::string clef = "\xF0\x9D\x84\x9E";
const std::string replacement = "\xEF\xBF\xBD";

TEST(ConsoleInputDecoder, CharactersBecomeUtf8) {
  struct {
    std::vector<std::u16string> reads;
    std::string bytes;
  } cases[] = {
      {{u"key F\u266F b\u266D \u65E5\u672C \u00FC \"q\"\r\n"},
       "key F\xE2\x99\xAF b\xE2\x99\xAD \xE6\x97\xA5\xE6\x9C\xAC \xC3\xBC \"q\"\r\n"},
      {{u"\u007F\u0080\u07FF\u0800\uFFFF"}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {{u"a" + high + low + u"b"}, "a" + clef + "b"},
      {{u"a" + high, low + u"b"}, "a" + clef + "b"},  // a pair split between two reads
      {{high, u"", low}, clef},
      {{u"\U0010FFFF"}, "\xF4\x8F\xBF\xBF"},
      {{std::u16string(1, u'\0')}, std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    decoded result = decode_reads(c.reads);
    EXPECT_EQ(result.bytes, c.bytes);
    EXPECT_FALSE(result.score_ended);
  }
}

TEST(ConsoleInputDecoder, LoneSurrogatesBecomeReplacementCharacters) {
  struct {
    std::vector<std::u16string> reads;
    std::string bytes;
  } cases[] = {
      {{low + u"x"}, replacement + "x"},
      {{high + u"x"}, replacement + "x"},
      {{high + high + low}, replacement + clef},
      {{high, u"x"}, replacement + "x"},
      {{low + low}, replacement + replacement},
      {{u"x" + high}, "x" + replacement},  // at the end of the input
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_reads(c.reads).bytes, c.bytes);
}

TEST(ConsoleInputDecoder, CtrlZEndsTheScoreAndDropsTheRestOfItsLine) {
  const std::u16string z = u"\x1A";
  struct {
    std::vector<std::u16string> reads;
    std::string bytes;
    bool line_finished;
  } cases[] = {
      // On a line of its own, inside a line, at a line's end:
      {{u"abc\r\n", z + u"\r\n"}, "abc\r\n", true},
      {{u"ab" + z + u"cd\r\n"}, "ab", true},
      {{u"abc" + z + u"\r\n"}, "abc", true},
      // Its line goes on in later reads, or has not ended yet:
      {{u"ab" + z + u"cd", u"ef\r\n", u"gh\r\n"}, "ab", true},
      {{u"ab" + z + u"cd"}, "ab", false},
      // Nothing after it counts; a pair cut short by it is replaced:
      {{u"a" + z + u"\r\n", u"more\r\n"}, "a", true},
      {{u"a" + high + z + u"\r\n"}, "a" + replacement, true},
      {{z + z + u"\r\n"}, "", true},
  };
  for (const auto& c : cases) {
    decoded result = decode_reads(c.reads);
    EXPECT_EQ(result.bytes, c.bytes);
    EXPECT_TRUE(result.score_ended);
    EXPECT_EQ(result.line_finished, c.line_finished);
  }
}

// The UTF-16 units of `bytes`, with an X for each byte found invalid; the
// byte after such a byte starts afresh.
std::u16string utf16(const std::string& bytes, bool* between_characters = nullptr) {
  utf8_decoder decoder;
  std::u16string units;
  for (char byte : bytes) {
    char16_t out[2];
    int count = decoder.decode(static_cast<unsigned char>(byte), out);
    if (count == utf8_decoder::invalid) {
      units += u'X';
    } else {
      units.append(out, out + count);
    }
  }
  if (between_characters != nullptr) *between_characters = decoder.between_characters();
  return units;
}

TEST(Utf8Decoder, DecodesEveryLengthOfCharacter) {
  const std::string bytes =
      "a\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF" + clef +
      "\xF4\x8F\xBF\xBF";
  bool between = false;
  EXPECT_EQ(utf16(bytes, &between),
            u"a\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF" + high + low + u"\U0010FFFF");
  EXPECT_TRUE(between);
}

TEST(Utf8Decoder, RejectsWhatValidUtf8CannotHold) {
  struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\x80", u"X"},       // a stray continuation byte
      {"\xC0\xAF", u"XX"},  // overlong two-byte forms
      {"\xC1\xBF", u"XX"},
      {"\xE0\x9F\xBF", u"XX"},       // an overlong three-byte form
      {"\xED\xA0\x80", u"XX"},       // a surrogate
      {"\xF0\x8F\xBF\xBF", u"XXX"},  // an overlong four-byte form
      {"\xF4\x90\x80\x80", u"XXX"},  // above U+10FFFF
      {"\xF5\x80", u"XX"},
      {"\xFF", u"X"},
      {"\xE2\x99"
       "a",
       u"X"},  // cut short by another character
      {"\xC3"
       "\xC3\xBC",
       u"XX"},  // a lead byte where a continuation belongs
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf16(c.bytes), c.units) << testing::PrintToString(c.bytes);
}

TEST(Utf8Decoder, KnowsWhenACharacterIsUnfinished) {
  bool between = true;
  utf16("ab\xE2\x99", &between);
  EXPECT_FALSE(between);
  utf16("ab\xE2\x99\xAF", &between);
  EXPECT_TRUE(between);
}

// Long ASCII runs go eight bytes at a time: a fault just past one, or a
// character split between two pieces, is still seen where it stands.
TEST(Utf8Validator, ChecksPiecesAsAWholeAroundAsciiRuns) {
  const std::string run(21, 'a');
  struct {
    std::vector<std::string> pieces;
    bool valid;
  } cases[] = {
      {{run + "\xC3\xBC" + run}, true},
      {{run + "\xC3", "\xBC" + run}, true},
      {{run + "\xE2\x99", ""}, false},  // cut short at the end
      {{run + "\xC3", run}, false},
      {{run + run + "\x80"}, false},
      {{std::string(16, 'b'), "\xFF" + run}, false},
      {{"\xE2", "\x99", "\xAF" + run, run}, true},
  };
  for (const auto& c : cases) {
    score2cs::utf8_validator check;
    for (const std::string& piece : c.pieces)
      check.take(piece.data(), piece.size());
    EXPECT_EQ(check.valid(), c.valid) << testing::PrintToString(c.pieces);
  }
}

}  // namespace

namespace {

TEST(ClipboardText, Utf8DeclarationWithCrlfLineEnds) {
  std::u16string text;
  ASSERT_TRUE(score2cs::clipboard_text_from_utf8(
      "string score = \"F\xE2\x99\xAF \xE6\x97\xA5 \xF0\x9D\x84\x9E \" +\n\"b \";", text));
  EXPECT_EQ(text, u"string score = \"F\u266F \u65E5 \U0001D11E \" +\r\n\"b \";");
  ASSERT_TRUE(score2cs::clipboard_text_from_utf8("", text));
  EXPECT_EQ(text, u"");
}

TEST(ClipboardText, BytesThatAreNotUtf8AreLeftToACodePage) {
  std::u16string text = u"unchanged";
  EXPECT_FALSE(score2cs::clipboard_text_from_utf8("caf\xE9 \"", text));
  EXPECT_FALSE(score2cs::clipboard_text_from_utf8("cut \xE6\x97", text));
  EXPECT_EQ(text, u"unchanged");
  EXPECT_EQ(score2cs::with_crlf_line_ends(u"a\nb\n\n"), u"a\r\nb\r\n\r\n");
}

}  // namespace
