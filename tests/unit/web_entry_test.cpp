#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "csharp_source.hpp"
#include "program_errors.hpp"

extern "C" {
void score2cs_convert(const unsigned char* score, std::size_t size);
const char* score2cs_declaration_start();
const char* score2cs_declaration_text();
std::size_t score2cs_declaration_text_size();
const char* score2cs_declaration_end();
std::size_t score2cs_declaration_line_feeds();
int score2cs_declaration_is_utf8();
const char* score2cs_summary();
int score2cs_read_score(const unsigned char* score, std::size_t size, int reading);
const char* score2cs_read_text();
std::size_t score2cs_read_text_size();
int score2cs_make_csharp(const unsigned char* score, std::size_t size, int reading,
                         const char* score_file, const char* namespace_name, const char* class_name,
                         const char* member_name, const char* access);
const char* score2cs_csharp_source();
std::size_t score2cs_csharp_source_size();
const char* score2cs_csharp_message();
const char* score2cs_csharp_refused_field();
std::size_t score2cs_csharp_fault_line();
std::size_t score2cs_csharp_fault_column();
const char* score2cs_csharp_fault_code();
std::size_t score2cs_csharp_warning_count();
std::size_t score2cs_csharp_warning_line(std::size_t index);
std::size_t score2cs_csharp_warning_column(std::size_t index);
const char* score2cs_csharp_warning_code(std::size_t index);
const char* score2cs_csharp_warning_message(std::size_t index);
std::size_t score2cs_check_csharp();
std::size_t score2cs_fault_count();
int score2cs_fault_is_warning(std::size_t index);
std::size_t score2cs_fault_line(std::size_t index);
std::size_t score2cs_fault_column(std::size_t index);
const char* score2cs_fault_code(std::size_t index);
const char* score2cs_fault_message(std::size_t index);
int score2cs_looks_binary(const unsigned char* score, std::size_t size);
}

namespace {

struct converted {
  std::string declaration;
  bool utf8;
  std::string summary;
};

converted convert(const std::string& score) {
  score2cs_convert(reinterpret_cast<const unsigned char*>(score.data()), score.size());
  converted result{score2cs_declaration_start() +
                       std::string(score2cs_declaration_text(), score2cs_declaration_text_size()) +
                       score2cs_declaration_end(),
                   score2cs_declaration_is_utf8() == 1, score2cs_summary()};
  EXPECT_EQ(score2cs_declaration_line_feeds(),
            static_cast<std::size_t>(
                std::count(result.declaration.begin(), result.declaration.end(), '\n')));
  return result;
}

TEST(WebEntry, GivesTheDeclarationAsPrintedBetweenTheBanners) {
  converted result = convert("x = 1\n\ny = \"two\" /* note */\nz = x / 2  // half\nprint(z)\n");
  EXPECT_EQ(result.declaration,
            "string score = \"x = 1 \" +\n\"y = \\\"two\\\" z = x / 2  print(z) \";");
  EXPECT_TRUE(result.utf8);
  EXPECT_EQ(convert("").declaration, "string score = \"\";");
  EXPECT_EQ(convert(std::string("a\0b\n", 4)).declaration,
            std::string("string score = \"a\0b \";", 22));
  EXPECT_FALSE(convert("caf\xE9\n").utf8);
}

TEST(WebEntry, SummarisesLinesLiteralsBytesAndComments) {
  struct {
    std::string score;
    std::string summary;
  } cases[] = {
      {"", "0 lines in, 1 literal out; no comments; 0 bytes in, 18 bytes out"},
      {"a", "1 line in, 1 literal out; no comments; 1 byte in, 20 bytes out"},
      {"a\r\nb\rc\n", "3 lines in, 3 literals out; no comments; 7 bytes in, 34 bytes out"},
      {"a // x\n",
       "1 line in, 1 literal out; dropped a line comment on line 1; 7 bytes in, 21 bytes out"},
      {"/* a\nb */\n\nc /* d */ // e\n",
       "4 lines in, 1 literal out; dropped a block comment on line 1, a block comment on line 4 "
       "and a line comment on line 4; 26 bytes in, 22 bytes out"},
      {"\n\n// 1\n/**/ //\n//\n",
       "5 lines in, 1 literal out; dropped 4 comments (3 line, 1 block), the first on line 3; "
       "18 bytes in, 20 bytes out"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(convert(c.score).summary, c.summary) << c.score;
}

// The generator's error line and the page's summary name the same line for
// a score, as both ask the converter's map: a bad escape, and in its place a
// comment.
TEST(WebEntry, SummaryAndGeneratorErrorsNameTheSameLines) {
  struct {
    std::string before, after;  // around the escape
    std::size_t line;
  } cases[] = {
      {"a\r\nb ", "\r\n", 2},        {"a\rb\r", "", 3},  // lone CRs
      {"/* x\r\ny */ ", "\n", 2},                        // a block comment across lines
      {"a /* x\n*/", "", 2},                             // just after a block comment's end
      {"a // c\r\n", "\n", 2},                           // a CR inside a line comment
      {"\n\n\n", " tail // t\n", 4},                     // blank lines
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + "|" + c.after);
    score2cs::csharp_names names{"", "Scores", "Tune", false};
    std::string source;
    score2cs::csharp_error error;
    ASSERT_FALSE(
        score2cs::make_csharp_source(c.before + "\\q" + c.after, "t", names, source, error));
    EXPECT_EQ(error.line, c.line);
    const std::string summary = convert(c.before + "/**/" + c.after).summary;
    EXPECT_NE(summary.find("block comment on line " + std::to_string(c.line)), std::string::npos)
        << summary;
  }
}

// What the page's C# file gives: the status, then the file, the refusal or
// the fault ("line: code: message"); a refusal names its option.
std::string made(const std::string& score, const char* file, const char* class_name,
                 const char* member = "") {
  int status = score2cs_make_csharp(reinterpret_cast<const unsigned char*>(score.data()),
                                    score.size(), 0, file, "", class_name, member, "internal");
  if (status == 0) return std::string(score2cs_csharp_source(), score2cs_csharp_source_size());
  if (status == 1)
    return std::string("refused ") + score2cs_csharp_refused_field() + ": " +
           score2cs_csharp_message();
  return std::to_string(score2cs_csharp_fault_line()) + ": " + score2cs_csharp_fault_code() + ": " +
         score2cs_csharp_message();
}

TEST(WebEntry, MakesTheCsharpFileWithTheGeneratorsNamesAndFaults) {
  std::string source;
  score2cs::csharp_error error;
  ASSERT_TRUE(score2cs::make_csharp_source("a \"b\"\n", score2cs::standard_input_name,
                                           {"", "Scores", "Score", false}, source, error));
  EXPECT_EQ(made("a \"b\"\n", "", "Scores"), source);  // typed text: standard input's names
  EXPECT_NE(made("a\n", "my-tune.score", "Scores").find("internal const string MyTune ="),
            std::string::npos);
  EXPECT_EQ(made("a\n", "", "1x"),
            "refused class: --class: '1x' is not a C# identifier: U+0031, a decimal digit, "
            "cannot start one");
  EXPECT_EQ(made("a\n", "tune.score", "Tune"),
            "refused member: the member 'Tune' cannot have its class's name; give another with "
            "--member or --class");
  EXPECT_EQ(made("a\nC:\\music\n", "", "Scores"), "2: S2C002: \\m is no C# escape sequence");
  EXPECT_EQ(made("a\n\xE9\n", "", "Scores"),
            "2: S2C001: the score is not UTF-8 text; save it as UTF-8");
}

TEST(WebEntry, GivesTheGeneratorsWarningsWithTheirPlaces) {
  ASSERT_EQ(made("a\nb /* never closed\nc\n", "", "Scores").rfind("// <auto-generated/>", 0), 0u);
  ASSERT_EQ(score2cs_csharp_warning_count(), 1u);
  EXPECT_EQ(score2cs_csharp_warning_line(0), 2u);
  EXPECT_EQ(score2cs_csharp_warning_column(0), 3u);
  EXPECT_STREQ(score2cs_csharp_warning_code(0), "S2C005");
  made("a\n", "", "Scores");
  EXPECT_EQ(score2cs_csharp_warning_count(), 0u);
  made("a\n  C:\\music\n", "", "Scores");
  EXPECT_EQ(score2cs_csharp_fault_column(), 5u);
  made("a\n" + std::string(21, 'x') + "\xE9\n", "", "Scores");  // past a long ASCII run
  EXPECT_EQ(score2cs_csharp_fault_line(), 2u);
  EXPECT_EQ(score2cs_csharp_fault_column(), 22u);
}

// The page's way with a score: read it and convert what it reads, the
// score held where it was until the next one; returns the status of the read.
int read_and_convert(const std::string& given, int reading = 0) {
  static std::string score;
  score = given;
  const int status = score2cs_read_score(reinterpret_cast<const unsigned char*>(score.data()),
                                         score.size(), reading);
  if (status <= 1)
    score2cs_convert(reinterpret_cast<const unsigned char*>(score2cs_read_text()),
                     score2cs_read_text_size());
  return status;
}

// Each fault that the page's check lists: "error|warning line:column code
// message".
std::vector<std::string> listed() {
  std::vector<std::string> all;
  for (std::size_t i = 0; i < score2cs_fault_count(); ++i)
    all.push_back(std::string(score2cs_fault_is_warning(i) ? "warning " : "error ") +
                  std::to_string(score2cs_fault_line(i)) + ":" +
                  std::to_string(score2cs_fault_column(i)) + " " + score2cs_fault_code(i) + " " +
                  score2cs_fault_message(i));
  return all;
}

// The page's check after a conversion finds what making the file finds,
// from the converted text: first the fault with its place, and the warnings
// of a file that is made.
TEST(WebEntry, ChecksTheLastScoreAsMakingItsFileDoes) {
  const std::string scores[] = {
      "a \"b\"\n",
      "a\n  C:\\music\n",
      "a\n\xE9\n",
      "a\nb /* never closed\nc\n",
      "\xEF\xBB\xBFx \\q\n",                     // a byte order mark before a bad escape
      std::string("\xFF\xFEx\0\n\0\\\0q\0", 8),  // UTF-16 with a bad escape
      std::string("x\0y\0", 4),                  // UTF-16 without a mark
      std::string("\xFF\xFE\0\0x\0\0\0", 8),     // UTF-32
      "",
  };
  for (const std::string& score : scores) {
    SCOPED_TRACE(testing::PrintToString(score));
    const std::string file = made(score, "", "Scores");
    std::vector<std::string> expected;
    if (file.rfind("// <auto-generated/>", 0) != 0) {
      expected.push_back("error " + std::to_string(score2cs_csharp_fault_line()) + ":" +
                         std::to_string(score2cs_csharp_fault_column()) + " " +
                         score2cs_csharp_fault_code() + " " + score2cs_csharp_message());
    }
    for (std::size_t i = 0; i < score2cs_csharp_warning_count(); ++i)
      expected.push_back("warning " + std::to_string(score2cs_csharp_warning_line(i)) + ":" +
                         std::to_string(score2cs_csharp_warning_column(i)) + " " +
                         score2cs_csharp_warning_code(i) + " " +
                         score2cs_csharp_warning_message(i));
    read_and_convert(score);
    EXPECT_EQ(score2cs_check_csharp(), expected.size());
    EXPECT_EQ(listed(), expected);
  }
}

TEST(WebEntry, ReadsUtf16AndNamesWhatItCannotRead) {
  const std::string utf8 = "t \xC3\xA9 /* c */ \\t\n";
  const std::string le("\xFF\xFEt\0 \0\xE9\0 \0/\0*\0 \0c\0 \0*\0/\0 \0\\\0t\0\n\0", 32);
  const std::string be("\xFE\xFF\0t\0 \0\xE9\0 \0/\0*\0 \0c\0 \0*\0/\0 \0\\\0t\0\n", 32);
  const std::string expected = convert(utf8).declaration;
  for (const std::string& score : {le, be, le.substr(2)}) {
    const int reading = score.size() == 30 ? 1 : 0;
    EXPECT_EQ(read_and_convert(score, reading), 1);
    EXPECT_EQ(std::string(score2cs_declaration_start()) +
                  std::string(score2cs_declaration_text(), score2cs_declaration_text_size()) +
                  score2cs_declaration_end(),
              expected);
    EXPECT_EQ(score2cs_check_csharp(), 0u);
  }
  // UTF-8, its byte order mark too, is converted as it is given, as the console does.
  EXPECT_EQ(read_and_convert("\xEF\xBB\xBFx\n"), 0);
  EXPECT_EQ(score2cs_read_text_size(), 5u);
  EXPECT_EQ(read_and_convert(le.substr(2)), 2);
  EXPECT_EQ(score2cs_check_csharp(), 1u);
  EXPECT_EQ(listed().front().rfind("error 0:0 S2C001 the score is UTF-16 text without a byte "
                                   "order mark",
                                   0),
            0u);
  EXPECT_EQ(read_and_convert(std::string("x\0\0\0", 4)), 3);
  EXPECT_EQ(read_and_convert("caf\xE9\n", 3), 1);
  EXPECT_EQ(std::string(score2cs_read_text(), score2cs_read_text_size()), "caf\xC3\xA9\n");
}

TEST(WebEntry, ListsEveryFaultThenTheWarningsAndCountsThemAll) {
  read_and_convert("tempo 120\nC:\\music \\land\nend \\\n/* never closed\n");
  EXPECT_EQ(score2cs_check_csharp(), 4u);
  const std::vector<std::string> faults = listed();
  ASSERT_EQ(faults.size(), 4u);
  EXPECT_EQ(faults[0], "error 2:3 S2C002 \\m is no C# escape sequence");
  EXPECT_EQ(faults[1], "error 2:10 S2C002 \\l is no C# escape sequence");
  EXPECT_EQ(faults[2].rfind("error 3:5 S2C002 a backslash at the end of a line", 0), 0u);
  EXPECT_EQ(faults[3].rfind("warning 4:1 S2C005 this block comment is never closed", 0), 0u);
  // The first 100 errors, and every warning; the count holds all.
  std::string many;
  for (int i = 0; i < 150; ++i)
    many += "\\q\n";
  read_and_convert(many + "/*");
  EXPECT_EQ(score2cs_check_csharp(), 151u);
  EXPECT_EQ(score2cs_fault_count(), 101u);
  EXPECT_EQ(score2cs_fault_line(99), 100u);
  EXPECT_EQ(score2cs_fault_is_warning(100), 1);
  // Past mcs's literals: one line more than it takes.
  std::string lines;
  for (int i = 0; i < 16290; ++i)
    lines += "a\n";
  read_and_convert(lines);
  EXPECT_EQ(score2cs_check_csharp(), 1u);
  EXPECT_EQ(
      listed().front().rfind("warning 0:0 S2C006 the string has 16290 literals joined by +", 0),
      0u);
  read_and_convert(lines.substr(2));
  EXPECT_EQ(score2cs_check_csharp(), 0u);
}

TEST(WebEntry, SaysWhetherInputLooksBinary) {
  const struct {
    std::string input;
    bool binary;
  } cases[] = {
      {"tempo 120\n\tc4\r\n", false},
      {"", false},
      {std::string("a\0b", 3), true},
      {"\x01\x02\x03 abc", true},                                 // 3 control bytes in 7
      {"\x1B[1m bold text, long enough to be text\n", false},     // an escape is text's
      {std::string(1 << 20, 'a') + std::string(1, '\0'), false},  // past the first MiB
  };
  for (const auto& each : cases)
    EXPECT_EQ(score2cs_looks_binary(reinterpret_cast<const unsigned char*>(each.input.data()),
                                    each.input.size()) == 1,
              each.binary)
        << each.input.substr(0, 20);
}

}  // namespace
