#include "csharp_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csharp_names.hpp"

namespace {

using score2cs::csharp_literals;
using score2cs::csharp_value_of;
using namespace std::string_literals;

std::u16string value_of(const std::string& text) {
  std::u16string value;
  std::size_t error_at = 0;
  std::string error;
  EXPECT_TRUE(csharp_value_of(text, value, error_at, error)) << text << ": " << error;
  return value;
}

// The converted text starts inside the first literal, as the declaration
// opens it.
TEST(CsharpValue, LiteralsJoinedByPlusAndTheirEscapes) {
  struct {
    std::string text;
    std::u16string value;
  } cases[] = {
      {"\"", u""},
      {"a \" +\n\"b \"", u"a b "},
      {"\\\"q\\\" \"", u"\"q\" "},
      {"\\' \\\\ \\0 \\a\\b\\e\\f\\n\\r\\t\\v\"", u"' \\ \0 \a\b\x1B\f\n\r\t\v"s},
      {"\\x41\\x0042\\x00439\"",
       u"AB\x0043"
       u"9"},  // at most four hex digits
      {"\\xe9g\"", u"\u00e9g"},
      {"\\u00e9\\U0001D11E\"", u"\u00e9\U0001D11E"},
      {"\\uD834\"", u"\xD834"},  // a lone surrogate, as C# allows
      {"F\xE2\x99\xAF \xE6\x97\xA5 \xF0\x9D\x84\x9E\"", u"F\u266F \u65E5 \U0001D11E"},
      {"\xE2\x80\xA8\xC2\x85\"", u"\u2028\u0085"},  // kept: the generator escapes them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value_of(c.text), c.value);
  }
}

TEST(CsharpValue, WhatCsharpRejectsIsFoundWhereItStands) {
  struct {
    std::string text;
    std::size_t error_at;
    const char* error;
  } cases[] = {
      {"ab\\q\"", 2, "\\q is no C# escape sequence"},
      {"ab\\ \" +\n\"c \"", 2, "a backslash at the end of a line starts no C# escape sequence"},
      {"a\\\\\"b \"", 3, "a backslash before a double quote ends the C# string there"},
      {"\\xg\"", 0, "\\x needs one to four hex digits"},
      {"\\u12\"", 0, "\\u needs four hex digits"},
      {"\\U00110000\"", 0, "\\U needs eight hex digits"},
      {"x\\\x01\"", 1, "this backslash starts no C# escape sequence"},
      {"x\xC3(\"", 2, "the text is not UTF-8"},
      {"abc", 3, "the C# string is not closed"},
      // A quote closed early, then + and the next line's separator: the line
      // break stands inside the literal that the separator's quote opens.
      {"a\\\\\"+ \" +\n\"b \"", 9, "a line break inside a C# string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::u16string value;
    std::size_t error_at = 99;
    std::string error;
    EXPECT_FALSE(csharp_value_of(c.text, value, error_at, error));
    EXPECT_EQ(error_at, c.error_at);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(CsharpLiterals, EscapesAllButPrintableAscii) {
  EXPECT_EQ(csharp_literals(u"", ""), "\"\"");
  EXPECT_EQ(csharp_literals(u"say \"hi\" \\ ok", ""), "\"say \\\"hi\\\" \\\\ ok\"");
  EXPECT_EQ(csharp_literals(u"\n\r\t"s + u'\0' + u"\x7F\u0085\u2028\u2029\u00e9", ""),
            "\"\\n\\r\\t\\u0000\\u007F\\u0085\\u2028\\u2029\\u00E9\"");
  EXPECT_EQ(csharp_literals(u"\U0001D11E", ""), "\"\\U0001D11E\"");
  EXPECT_EQ(csharp_literals(u"\xDD1E\xD834", ""), "\"\\uDD1E\\uD834\"");  // lone, in that order
}

TEST(CsharpLiterals, LongValuesSplitBetweenCharactersAndReadBackExactly) {
  const std::u16string values[] = {
      u"abcdefghijklmnopqrstuvwxyz",
      u"\"\"\"\"\\\\\\\\\n\n\n",
      u"\U0001D11E\U0001D11E\u00e9\u00e9\xD834x",
      u"a\u2028b\u0085c"s + u'\0' + u"d",
  };
  for (const std::u16string& value : values) {
    for (std::size_t size : {1, 2, 5, 7, 16384}) {
      std::string literals = csharp_literals(value, "  ", size);
      SCOPED_TRACE(literals);
      // An escape cut in two would read back as something else, or fail.
      EXPECT_EQ(value_of(literals.substr(1)), value);
      EXPECT_NE(literals.substr(0, 4), "\"\" +");  // the first literal holds something
    }
  }
}

TEST(CsharpNames, Identifiers) {
  for (const char* name : {"Tune", "_x", "x1", "\xC3\xA9t\xC3\xA9", "@class", "var", "Class"})
    EXPECT_TRUE(score2cs::is_csharp_identifier(name)) << name;
  for (const char* name :
       {"", "1x", "a-b", "a b", "class", "string", "__arglist", "@", "@1", "a.b", "\xC3(", "x\xE9"})
    EXPECT_FALSE(score2cs::is_csharp_identifier(name)) << name;
  EXPECT_TRUE(score2cs::is_csharp_namespace("My.App"));
  EXPECT_TRUE(score2cs::is_csharp_namespace("App"));
  for (const char* name : {"My..App", ".App", "App.", "My.class"})
    EXPECT_FALSE(score2cs::is_csharp_namespace(name)) << name;
}

TEST(CsharpNames, MemberNameOfFile) {
  struct {
    const char* path;
    const char* member;
  } cases[] = {
      {"my-tune 2.score", "MyTune2"},
      {"music/tune.score", "Tune"},
      {"C:\\music\\lead_voice.v2.score", "LeadVoiceV2"},
      {"2nd.score", "_2nd"},
      {"camelCase", "CamelCase"},
      {".hidden", "Hidden"},
      {"\xC3\xA9t\xC3\xA9 d'hiver.score",
       "\xC3\xA9t\xC3\xA9"
       "DHiver"},
      {"--.score", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(score2cs::member_name_of_file(c.path), c.member) << c.path;
}

TEST(CsharpNames, ResolvedAndCheckedInOrder) {
  using score2cs::name_fault;
  using score2cs::requested_names;
  struct {
    requested_names requested;
    std::string score_file;
    name_fault fault;
  } cases[] = {
      {{"My..App", "a-b", "", "private"}, "t.score", name_fault::bad_namespace},
      {{"", "a-b", "", "private"}, "t.score", name_fault::bad_class},
      {{"", "Scores", "my tune", "private"}, "t.score", name_fault::bad_member},
      {{"", "Scores", "", "private"}, "t.score", name_fault::bad_access},
      {{"", "Scores", "", "internal"}, "music/--.score", name_fault::no_default_member},
      {{"", "Scores", "", "internal"}, "scores.score", name_fault::member_is_class},
      {{"", "@Scores", "Scores", "internal"}, "t.score", name_fault::member_is_class},
      {{"", "Scores", "@Scores", "internal"}, "t.score", name_fault::member_is_class},
      {{"App", "Scores", "", "public"}, "t.score", name_fault::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested.class_name + " " + c.requested.member_name + " " + c.score_file);
    score2cs::csharp_names names;
    EXPECT_EQ(score2cs::resolve_names(c.requested, c.score_file, names), c.fault);
  }
  score2cs::csharp_names names;
  ASSERT_EQ(resolve_names(requested_names{}, "", names), name_fault::none);
  EXPECT_EQ(names.member_name, "Score");  // standard input's
}

TEST(CsharpNames, ConstantsCompareWithoutTheVerbatimAt) {
  score2cs::csharp_names plain{"App.Music", "Scores", "Tune", false};
  score2cs::csharp_names verbatim{"@App.Music", "@Scores", "@Tune", true};
  EXPECT_EQ(score2cs::constant_name(plain), "App.Music.Scores.Tune");
  EXPECT_EQ(score2cs::constant_name(verbatim), "App.Music.Scores.Tune");
  EXPECT_EQ(score2cs::constant_name({"", "Scores", "Tune", false}), "Scores.Tune");
}

TEST(CsharpSource, NamesInCommentsStayAsciiAndEndNoLineEarly) {
  score2cs::csharp_names names{"App", "Scores", "Tune", true};
  std::string source;
  score2cs::csharp_error error;
  // U+0085, U+2028 and U+2029 end a C# line; a byte that is not UTF-8 too.
  const std::string name =
      "a\xC2\x85"
      "b\xE2\x80\xA8"
      "c\xE2\x80\xA9<&>\xF0\x9D\x84\x9E\xFF.score";
  ASSERT_TRUE(score2cs::make_csharp_source("x\n", name, names, source, error));
  for (char c : source)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
  EXPECT_NE(source.find("from a\\u0085b\\u2028c\\u2029<&>\\U0001D11E\\uFFFD.score. Edit"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("/// <summary>The score a&#x0085;b&#x2028;c&#x2029;&lt;&amp;&gt;"
                        "&#x01D11E;&#xFFFD;.score,"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("    /// <summary>Scores made"), std::string::npos);  // the public class
}

TEST(CsharpSource, AByteOrderMarkIsNoPartOfTheValue) {
  score2cs::csharp_names names{"", "Scores", "Tune", false};
  std::string with_mark, without;
  score2cs::csharp_error error;
  ASSERT_TRUE(score2cs::make_csharp_source("\xEF\xBB\xBFx\n", "t", names, with_mark, error));
  ASSERT_TRUE(score2cs::make_csharp_source("x\n", "t", names, without, error));
  EXPECT_EQ(with_mark, without);
  // ...only at the start: elsewhere it is a character of the score.
  ASSERT_TRUE(score2cs::make_csharp_source("x\xEF\xBB\xBF\n", "t", names, with_mark, error));
  EXPECT_NE(with_mark.find("x\\uFEFF"), std::string::npos);
}

}  // namespace
