/*
 * Pins down how a score's text becomes a C# string constant. The tests follow it in both
 * directions: csharp_value_of reads literals back into UTF-16 and csharp_literals writes them, so
 * one can check the other in a round trip. Names are tested apart, from a file name or a request
 * to a resolved set of identifiers, and then make_csharp_source joins text and names into whole
 * files. The fault finder must agree with the generator on the first error, and the size limits
 * are tried at their exact edges. Most tests walk a table of cases, with the offset, line or
 * column expected written out by hand.
 */
#include "csharp_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csharp_limits.hpp"
#include "csharp_names.hpp"

namespace {

using score2cs::csharp_literals;
using score2cs::csharp_value_of;
using namespace std::string_literals;

// Reads text that must be accepted. It uses EXPECT because googletest's ASSERT macros return
// without a value and so need a void function; after a failure the caller gets whatever value
// holds and its own comparison runs too.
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
  // The separator between two literals (closing quote, space, plus, line break, opening quote)
  // adds nothing to the value. Where an expected value holds a NUL it needs the s suffix, since a
  // plain pointer would end there. "AB\x0043" and "9" are split because a C++ \x escape takes
  // every hex digit after it, while C# stops at four: \x00439 is C and then 9.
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
  // error_at is a byte offset into the text, counted from the first character inside the opening
  // quote. A bad escape is placed at its backslash, but a string that ends early at the quote: in
  // a, two backslashes, quote, the pair is one escaped backslash and the quote at 3 closes the
  // literal with no plus after it. Broken UTF-8 is placed at the byte that fails to continue the
  // character, and an unclosed string at the end of the text.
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
    // No case expects 99, so a call that fails without setting the offset shows up.
    std::size_t error_at = 99;
    std::string error;
    EXPECT_FALSE(csharp_value_of(c.text, value, error_at, error));
    EXPECT_EQ(error_at, c.error_at);
    // rfind from position 0 matches a prefix only. The table gives the start of a message, and
    // advice may follow it.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// Runs of plain text go eight bytes at a time: what ends a run is found at
// each place in and across those eight, and a fault is placed where it stands.
TEST(CsharpValue, LongPlainRunsEndWhereTheirTextDoes) {
  // A raw tab is plain text and stays in the value, while a raw line feed or carriage return is a
  // fault, as a C# string of this kind can't run over a line end.
  const struct {
    std::string inserted;
    std::u16string value;  // of the inserted text; empty: a fault there
  } cases[] = {
      {"\\t", u"\t"}, {"\\\"", u"\""}, {"\xC3\xA9", u"\u00e9"}, {"\t", u"\t"}, {"\n", u""},
      {"\r", u""},    {"\\q", u""},    {"\xC3(", u""},
  };
  for (const auto& c : cases) {
    // Up to 17 letters in front move the inserted text through every place of two blocks of eight
    // and into a third. The 19 letters behind it leave more than two full blocks, so the run must
    // also start again correctly after the interruption.
    for (std::size_t before = 0; before < 18; ++before) {
      const std::string text = std::string(before, 'a') + c.inserted + std::string(19, 'b') + "\"";
      // PrintToString shows control characters and broken bytes as escapes, which keeps the trace
      // readable.
      SCOPED_TRACE(testing::PrintToString(text));
      std::u16string value;
      std::size_t error_at = 99;
      std::string error;
      const bool made = csharp_value_of(text, value, error_at, error);
      if (c.value.empty()) {
        EXPECT_FALSE(made);
        // The fault belongs to the first inserted byte, except for the broken two-byte character,
        // where the lead byte is fine by itself and the parenthesis after it is wrong. With 5
        // letters in front that gives 6, not 5.
        EXPECT_EQ(error_at, before + (c.inserted == "\xC3(" ? 1 : 0));
      } else {
        EXPECT_EQ(value, std::u16string(before, u'a') + c.value + std::u16string(19, u'b'));
      }
    }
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
  // The values put escapes of two, six and ten characters next to each other, with a lone
  // surrogate and a NUL among them, so that small sizes meet a boundary inside each kind.
  const std::u16string values[] = {
      u"abcdefghijklmnopqrstuvwxyz",
      u"\"\"\"\"\\\\\\\\\n\n\n",
      u"\U0001D11E\U0001D11E\u00e9\u00e9\xD834x",
      u"a\u2028b\u0085c"s + u'\0' + u"d",
  };
  for (const std::u16string& value : values) {
    for (std::size_t size : {1, 2, 5, 7, 16384}) {
      std::string literals = csharp_literals(value, "  ", size);
      // value_of expects text that begins inside the first literal, so the opening quote is
      // dropped before reading back.
      SCOPED_TRACE(literals);
      // An escape cut in two would read back as something else, or fail.
      EXPECT_EQ(value_of(literals.substr(1)), value);
      EXPECT_NE(literals.substr(0, 4), "\"\" +");  // the first literal holds something
    }
  }
}

TEST(CsharpNames, Identifiers) {
  // Keywords are matched by exact case, so Class is free, and var is a keyword only in some
  // contexts. An @ in front lifts the ban on a keyword.
  for (const char* name : {"Tune", "_x", "x1", "\xC3\xA9t\xC3\xA9", "@class", "var", "Class"})
    EXPECT_TRUE(score2cs::is_csharp_identifier(name)) << name;
  // The @ helps with keywords only: there must be a name behind it, and that name may not start
  // with a digit. The last two names are broken UTF-8, one with a wrong second byte and one cut
  // off after its lead byte.
  for (const char* name :
       {"", "1x", "a-b", "a b", "class", "string", "__arglist", "@", "@1", "a.b", "\xC3(", "x\xE9"})
    EXPECT_FALSE(score2cs::is_csharp_identifier(name)) << name;
  EXPECT_TRUE(score2cs::is_csharp_namespace("My.App"));
  EXPECT_TRUE(score2cs::is_csharp_namespace("App"));
  // Each part between dots must be an identifier by itself, so an empty part or a keyword in one
  // place spoils the whole namespace.
  for (const char* name : {"My..App", ".App", "App.", "My.class"})
    EXPECT_FALSE(score2cs::is_csharp_namespace(name)) << name;
}

TEST(CsharpNames, MemberNameOfFile) {
  // The directory goes, with either slash, then the last extension; what is left is split at
  // characters that can't be in a name, and each piece gets a capital.
  // C:\music\lead_voice.v2.score leaves lead, voice and v2, which gives LeadVoiceV2. A leading
  // digit gets an underscore, and the letter behind it keeps its case: 2nd becomes _2nd. The
  // literals are split after a \x escape wherever the next letter would count as another hex
  // digit.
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
       "\xC3\x89t\xC3\xA9"
       "DHiver"},  // ÉtéDHiver: every letter with an upper case
      {"\xC3\xBC"
       "ber caf\xC3\xA9.score",
       "\xC3\x9C"
       "berCaf\xC3\xA9"},  // ÜberCafé
      {"a\xC2\xA0"
       "b\xC3\x97"
       "c\xE2\x80\xA8"
       "d\xC2\xB7"
       "e.score",
       "ABCDE"},                          // separators
      {"\xD9\xA1x.score", "_\xD9\xA1x"},  // an Arabic-Indic digit may not start one
      {"\xCC\x80x.score", "_\xCC\x80x"},  // nor a combining mark
      {"a\xF0\x90\x90\xA8"
       "b.score",
       "AB"},                    // a letter beyond the BMP separates
      {"\xFF\xFEx.score", "X"},  // bytes that are not UTF-8 too
      {"--.score", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(score2cs::member_name_of_file(c.path), c.member) << c.path;
}

TEST(CsharpNames, ResolvedAndCheckedInOrder) {
  using score2cs::name_fault;
  using score2cs::requested_names;
  // The checks run in a fixed order: namespace, class, member, access, then the default member,
  // then the clash of member and class. The first row is wrong in its namespace, class and access,
  // and only the namespace is reported. Scores from scores.score clashes just as a requested name
  // does, and an @ on either side doesn't tell the two names apart.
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
    score2cs::name_flaw flaw;
    EXPECT_EQ(score2cs::resolve_names(c.requested, c.score_file, names, flaw), c.fault);
  }
  score2cs::csharp_names names;
  score2cs::name_flaw flaw;
  // An empty file name stands for standard input, which has no name to derive a member from, so a
  // fixed one is used. The empty request also shows the default class name.
  ASSERT_EQ(resolve_names(requested_names{}, "", names, flaw), name_fault::none);
  EXPECT_EQ(names.member_name, score2cs::standard_input_member);
  EXPECT_EQ(names.class_name, score2cs::default_class_name);
  // A member made of standard input's name clashes with a class named so.
  requested_names clash;
  clash.class_name = "Score";
  ASSERT_EQ(resolve_names(clash, "", names, flaw), name_fault::member_is_class);
  // The member name is filled in although the result is a fault, so a message can still name what
  // clashed.
  EXPECT_EQ(names.member_name, "Score");
}

TEST(CsharpNames, TheFirstBadCharacterByCodePointAndCategory) {
  // The wording separates two rules: a character that can't be in a name at all "cannot stand in
  // one", while one that is allowed further on "cannot start one". Digits, marks, connectors and
  // format characters are of the second kind, which is why U+0661 is refused here at the front and
  // accepted below behind an x.
  struct {
    const char* name;
    const char* words;
  } cases[] = {
      {"a\xC2\xA0"
       "b",
       "U+00A0, a space separator, cannot stand in one"},
      {"a b", "U+0020, a space separator, cannot stand in one"},
      {"x\xE2\x80\xA8", "U+2028, a line separator, cannot stand in one"},
      {"x\xC2\x85", "U+0085, a control character, cannot stand in one"},
      {"a\xC3\x97"
       "b",
       "U+00D7, a math symbol, cannot stand in one"},
      {"\xC2\xA9", "U+00A9, a symbol, cannot stand in one"},
      {"a\xC2\xB7", "U+00B7, a punctuation, cannot stand in one"},
      {"a\xE2\x80\x90", "U+2010, a dash, cannot stand in one"},
      {"\xE3\x80\x80", "U+3000, a space separator, cannot stand in one"},
      {"\xD9\xA1", "U+0661, a decimal digit, cannot start one"},
      {"1x", "U+0031, a decimal digit, cannot start one"},
      {"\xCC\x80x", "U+0300, a nonspacing mark, cannot start one"},
      {"\xE2\x80\xBFx", "U+203F, a connector punctuation, cannot start one"},
      {"\xE2\x80\x8Bx", "U+200B, a format character, cannot start one"},
      {"a\xF0\x90\x90\xA8", "U+10428, a lower case letter beyond the BMP, which C# takes in none"},
      {"", "it is empty"},
      {"x\xE9", "it is not UTF-8"},
      {"class", "it is a C# keyword (write @class)"},
  };
  for (const auto& c : cases) {
    // A fresh flaw for each name, so that nothing from the case before can satisfy the comparison.
    score2cs::name_flaw flaw;
    EXPECT_FALSE(score2cs::is_csharp_identifier(c.name, flaw)) << c.name;
    EXPECT_EQ(score2cs::flaw_words(flaw), c.words) << c.name;
  }
  // What may follow the first character: marks, digits, connectors, format
  // characters; letter numbers may start one.
  for (const char* name : {"x\xD9\xA1", "x\xCC\x80", "x\xE2\x80\xBF", "x\xE2\x80\x8B",
                           "\xE1\x9B\xAEx", "\xE2\x85\xA0", "x\xC2\xAD"})
    EXPECT_TRUE(score2cs::is_csharp_identifier(name)) << name;
}

TEST(CsharpNames, WrittenInAscii) {
  EXPECT_EQ(score2cs::csharp_identifier_text("\xC3\x9C"
                                             "ber.Caf\xC3\xA9"),
            "\\u00DCber.Caf\\u00E9");
  EXPECT_EQ(score2cs::csharp_identifier_text("@Tune_1"), "@Tune_1");
}

TEST(CsharpNames, ConstantsCompareWithoutTheVerbatimAt) {
  score2cs::csharp_names plain{"App.Music", "Scores", "Tune", false};
  // The @ is dropped from every part. The last field differs from the plain names too and must not
  // show in the result.
  score2cs::csharp_names verbatim{"@App.Music", "@Scores", "@Tune", true};
  EXPECT_EQ(score2cs::constant_name(plain), "App.Music.Scores.Tune");
  EXPECT_EQ(score2cs::constant_name(verbatim), "App.Music.Scores.Tune");
  // With no namespace the name starts at the class, without a leading dot.
  EXPECT_EQ(score2cs::constant_name({"", "Scores", "Tune", false}), "Scores.Tune");
  // C# leaves format characters out of an identifier: A\u200BB is AB.
  EXPECT_EQ(score2cs::constant_name({"", "Scores",
                                     "A\xE2\x80\x8B"
                                     "B",
                                     false}),
            "Scores.AB");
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
  // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it is
  // unsigned they fail the upper one. The test therefore holds on both kinds of platform.
  for (char c : source)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
  EXPECT_NE(source.find("from a\\u0085b\\u2028c\\u2029<&>\\U0001D11E\\uFFFD.score. Edit"),
            std::string::npos)
      << source;
  // The documentation comment is XML, so the same characters become numeric references here, and
  // the brackets and the ampersand need entities as well.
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
  // U+FEFF inside the score is kept and written as an escape, as it would be invisible in the
  // source.
  EXPECT_NE(with_mark.find("x\\uFEFF"), std::string::npos);
}

TEST(CsharpSource, Utf16WithAByteOrderMarkIsReadAsUtf16) {
  score2cs::csharp_names names{"", "Scores", "Tune", false};
  std::string from_utf8, from_le, from_be;
  score2cs::csharp_error error;
  // "é\U0001D11E"x"\r\n" and a lone surrogate, which .NET reads as U+FFFD.
  const std::string utf8 = "\xC3\xA9\xF0\x9D\x84\x9E\"x\"\xEF\xBF\xBD\r\n";
  // The length is given because the text is full of NUL bytes: ten units of two bytes each, the
  // mark included, make 20.
  const std::string le("\xFF\xFE\xE9\x00\x34\xD8\x1E\xDD\x22\x00x\x00\x22\x00\x00\xD8\r\x00\n\x00",
                       20);
  const std::string be("\xFE\xFF\x00\xE9\xD8\x34\xDD\x1E\x00\x22\x00x\x00\x22\xD8\x00\x00\r\x00\n",
                       20);
  ASSERT_TRUE(score2cs::make_csharp_source(utf8, "t", names, from_utf8, error));
  ASSERT_TRUE(score2cs::make_csharp_source(le, "t", names, from_le, error)) << error.message;
  ASSERT_TRUE(score2cs::make_csharp_source(be, "t", names, from_be, error)) << error.message;
  // The UTF-8 result is checked against written-out text first, since the two UTF-16 results are
  // only compared with it. The line end \r\n has become a single space.
  EXPECT_NE(from_utf8.find("\"\\u00E9\\U0001D11E\\\"x\\\"\\uFFFD \""), std::string::npos)
      << from_utf8;
  EXPECT_EQ(from_le, from_utf8);
  EXPECT_EQ(from_be, from_utf8);
}

TEST(CsharpSource, Utf16WithoutAMarkAndUtf32AreRefused) {
  score2cs::csharp_names names{"", "Scores", "Tune", false};
  std::string source;
  // NUL bytes at regular places give the encoding away: every second byte for UTF-16, three of
  // every four for UTF-32. FF FE 00 00 also begins like a UTF-16 mark followed by a NUL, so UTF-32
  // has to be recognised before that reading is taken.
  struct {
    std::string score;
    const char* message;
  } cases[] = {
      {std::string("t\0u\0n\0e\0\n\0", 10), "the score is UTF-16 text without a byte order mark"},
      {std::string("\0t\0u\0n\0e\0\n", 10), "the score is UTF-16 text without a byte order mark"},
      {std::string("\xFF\xFE\0\0t\0\0\0", 8), "the score is UTF-32 text"},
      {std::string("t\0\0\0u\0\0\0", 8), "the score is UTF-32 text"},
      {"caf\xE9\n", "the score is not UTF-8 text"},
  };
  for (const auto& c : cases) {
    score2cs::csharp_error error;
    EXPECT_FALSE(score2cs::make_csharp_source(c.score, "t", names, source, error));
    // One code covers every refusal for encoding; only the message tells the cases apart.
    EXPECT_EQ(error.code, score2cs::error_not_utf8);
    EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.message;
  }
  // A NUL here and there is text.
  score2cs::csharp_error error;
  EXPECT_TRUE(
      score2cs::make_csharp_source(std::string("a\0b c d\n", 8), "t", names, source, error));
}

TEST(CsharpSource, ErrorsAndWarningsHaveLineAndColumn) {
  score2cs::csharp_names names{"", "Scores", "Tune", false};
  // Columns start at 1 and count UTF-16 units of the score as written, not bytes and not
  // characters of the converted text. In the first row the sharp takes column 1, the clef 2 and 3,
  // the space 4 and caf 5 to 7, so the bad byte is at 8. A \r\n counts as one line end, and a tab
  // as one column.
  struct {
    std::string score;
    std::size_t line, column;
    bool fails;
  } cases[] = {
      {"ok\n\xE2\x99\xAF\xF0\x9D\x84\x9E caf\xE9\n", 2, 8, true},  // ♯ one unit, 𝄞 two
      {"ok\r\n  a\\q\n", 2, 4, true},
      {"a \"q\" \\z\n", 1, 7, true},  // each quote escaped on the way
      {"a\n\tb /* c\nd\n", 2, 4, false},
      {"a /* x */ b /*/\n", 1, 13, false},  // its own * closes nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    std::string source;
    score2cs::csharp_error error;
    std::vector<score2cs::csharp_error> warnings;
    bool made = score2cs::make_csharp_source(c.score, "t", names, source, error, &warnings);
    // An open comment only warns: the source is still made, and the place is then in the warnings
    // instead of the error.
    EXPECT_EQ(made, !c.fails);
    // at() throws if there is no warning, which fails the test instead of reading past the end of
    // an empty list.
    const score2cs::csharp_error& found = c.fails ? error : warnings.at(0);
    EXPECT_EQ(found.line, c.line);
    EXPECT_EQ(found.column, c.column);
    EXPECT_EQ(found.code, c.fails ? found.code : score2cs::warning_open_comment);
  }
  for (const char* closed : {"a /* b */\n", "a // /* b\n", "/**/", "a\n"}) {
    std::string source;
    score2cs::csharp_error error;
    std::vector<score2cs::csharp_error> warnings;
    EXPECT_TRUE(score2cs::make_csharp_source(closed, "t", names, source, error, &warnings));
    EXPECT_TRUE(warnings.empty()) << closed;
  }
}

TEST(CsharpSource, NamesBeyondAsciiAreEscaped) {
  score2cs::csharp_names names{"M\xC3\xBCsik", "Sc\xC3\xB6res",
                               "\xC3\x9C"
                               "ber",
                               true};
  std::string source;
  score2cs::csharp_error error;
  ASSERT_TRUE(score2cs::make_csharp_source("x\n", "t", names, source, error));
  // The namespace, class and constant are each escaped where they are declared, so the file stays
  // ASCII whatever the names hold.
  EXPECT_NE(source.find("namespace M\\u00FCsik\n"), std::string::npos) << source;
  EXPECT_NE(source.find("static partial class Sc\\u00F6res\n"), std::string::npos) << source;
  EXPECT_NE(source.find("public const string \\u00DCber =\n"), std::string::npos) << source;
}

// "line:column code message" of each error, then each warning.
std::vector<std::string> placed(const score2cs::csharp_faults& found) {
  std::vector<std::string> all;
  // Errors come first and warnings after them, whatever their lines, so the expected lists must
  // keep that order too.
  for (const auto* list : {&found.errors, &found.warnings})
    for (const score2cs::csharp_error& each : *list)
      all.push_back(std::to_string(each.line) + ":" + std::to_string(each.column) + " " +
                    std::string(each.code) + " " + each.message);
  return all;
}

TEST(CsharpFaults, EveryFaultIsFoundInOrderAndTheFirstIsTheGenerators) {
  // The finder goes on after a bad escape, where the generator stops. In the second case each
  // quote behind a backslash is reported at the quote, columns 6 and 10, and reading continues as
  // if the string were still open, so \q at 12 is found too. Text that is not UTF-8 is the
  // exception: its fault stands alone, even with a bad escape on an earlier line.
  const struct {
    std::string score;
    std::vector<std::string> faults;
  } cases[] = {
      {"tempo 120\nvoice C:\\music \\land\nend \\\n/* never closed\n",
       {"2:9 S2C002 \\m is no C# escape sequence", "2:16 S2C002 \\l is no C# escape sequence",
        "3:5 S2C002 a backslash at the end of a line starts no C# escape sequence",
        "4:1 S2C005 this block comment is never closed: the rest of the score is no part of "
        "the constant; close it with */"}},
      // A quote that ends the string early is read on as the string's.
      {"say \\\"hi\\\" \\q\n",
       {"1:6 S2C002 a backslash before a double quote ends the C# string there (write \\\\\" "
        "for a backslash and a quote)",
        "1:10 S2C002 a backslash before a double quote ends the C# string there (write \\\\\" "
        "for a backslash and a quote)",
        "1:12 S2C002 \\q is no C# escape sequence"}},
      // Past a bad \x, \u and \U, and a backslash before a character of two bytes.
      {"\\xg \\u12 \\U00110000 \\\xC3\xA9 ok\n",
       {"1:1 S2C002 \\x needs one to four hex digits", "1:5 S2C002 \\u needs four hex digits",
        "1:10 S2C002 \\U needs eight hex digits, at most 0010FFFF",
        "1:21 S2C002 this backslash starts no C# escape sequence"}},
      {"a \\\\ \\t\n", {}},
      // Not UTF-8: that one fault.
      {"a \\q\n\xE9 \\q\n", {"2:1 S2C001 the score is not UTF-8 text; save it as UTF-8"}},
  };
  const score2cs::csharp_names names{"", "Scores", "Tune", false};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    score2cs::csharp_faults found;
    score2cs::find_csharp_faults(c.score, {}, 100, found);
    EXPECT_EQ(placed(found), c.faults);
    // Equal only because these scores have fewer faults than the 100 that may be kept.
    EXPECT_EQ(found.error_count, found.errors.size());
    std::string source;
    score2cs::csharp_error first;
    std::vector<score2cs::csharp_error> warnings;
    const bool made = score2cs::make_csharp_source(c.score, "t", names, source, first, &warnings);
    ASSERT_EQ(made, found.errors.empty());
    if (!made) {
      // The single error is wrapped in a faults record so that placed formats both sides alike.
      // Taking the front is valid here, as the assertion above has shown that a failed make goes
      // with a list that isn't empty.
      EXPECT_EQ(placed({{first}, 1, {}, 0, 0}).front(), placed(found).front());
      // A failed make gives no warnings, even for the first score, whose open comment the finder
      // does list.
      EXPECT_TRUE(warnings.empty());
    }
  }
}

TEST(CsharpFaults, KeepsTheFirstAndCountsAllAndMeasuresTheValue) {
  std::string score;
  for (int i = 0; i < 250; ++i)
    score += "C:\\music\n";
  score2cs::csharp_faults found;
  score2cs::find_csharp_faults(score, {}, 100, found);
  // The limit of 100 bounds what is stored, not the count. This is an assertion because back()
  // below needs a list with something in it.
  ASSERT_EQ(found.errors.size(), 100u);
  EXPECT_EQ(found.error_count, 250u);
  EXPECT_EQ(found.errors.back().line, 100u);
  // "C:\music " and no escape read: 9 units a line, less the bad escape's 2.
  EXPECT_EQ(found.literals, 250u);
  EXPECT_EQ(found.characters, 250u * 7);
  // Reset so that the totals of the long score don't reach the next check.
  found = {};
  score2cs::find_csharp_faults("\xC3\xA9\\u00e9 \xF0\x9D\x84\x9E\n", {}, 100, found);
  EXPECT_EQ(found.characters, 6u);  // é é, a space, a pair, a space
  EXPECT_EQ(found.literals, 1u);
}

TEST(CsharpSource, ReadsUtf16AndWindows1252WhenAsked) {
  // With as_csharp a byte order mark selects the encoding and is dropped; a named reading needs no
  // mark but drops one that is there. In Windows-1252 the byte 0x80 is the euro sign, while 0x81
  // has no character assigned and comes out as U+0081.
  struct {
    std::string bytes;
    score2cs::score_reading reading;
    std::string text;
  } cases[] = {
      {std::string("\xFF\xFEt\0\xE9\0", 6), score2cs::score_reading::as_csharp, "t\xC3\xA9"},
      {std::string("\xEF\xBB\xBFt", 4), score2cs::score_reading::as_csharp, "t"},
      {std::string("t\0\xE9\0", 4), score2cs::score_reading::utf16_le, "t\xC3\xA9"},
      {std::string("\0t\0\xE9", 4), score2cs::score_reading::utf16_be, "t\xC3\xA9"},
      {std::string("\xFE\xFF\0t", 4), score2cs::score_reading::utf16_be, "t"},
      {"caf\xE9 \x80\x81\x9F", score2cs::score_reading::windows_1252,
       "caf\xC3\xA9 \xE2\x82\xAC\xC2\x81\xC5\xB8"},
  };
  for (const auto& c : cases) {
    // The view goes in as the raw bytes and comes back as the UTF-8 text. It owns nothing, so
    // decoded is declared beside it and lives as long.
    std::string_view score = c.bytes;
    std::string decoded;
    score2cs::csharp_error error;
    ASSERT_TRUE(score2cs::score_text(score, decoded, error, c.reading));
    EXPECT_EQ(score, c.text);
  }
  // UTF-16 read as asked gives the file that its text in UTF-8 gives.
  const score2cs::csharp_names names{"", "Scores", "Tune", false};
  std::string from_utf16, from_utf8;
  score2cs::csharp_error error;
  ASSERT_TRUE(score2cs::make_csharp_source(std::string("\0a\0\n", 4), "t", names, from_utf16, error,
                                           nullptr, score2cs::score_reading::utf16_be));
  ASSERT_TRUE(score2cs::make_csharp_source("a\n", "t", names, from_utf8, error));
  EXPECT_EQ(from_utf16, from_utf8);
}

TEST(CsharpLimits, WarnsOfWhatTheCompilersDoNotTake) {
  using score2cs::csharp_string_warning;
  // Both limits are inclusive: exactly 8000000 characters and 16289 literals pass without a word.
  EXPECT_EQ(csharp_string_warning("the string", 8000000, 16289), "");
  EXPECT_EQ(csharp_string_warning("the string", 10, 16290),
            "the string has 16290 literals joined by +, more than the 16289 that mcs takes in "
            "one expression (it fails with an internal compiler error); build it with Roslyn "
            "(csc, dotnet build), or take the C# file that score2cs --generate makes, whose "
            "literals hold 16384 bytes each");
  // The characters first: their remedy takes the literals too.
  EXPECT_EQ(csharp_string_warning("the constant", 8000001, 20000),
            "the constant has 8000001 characters, more than 8000000: the strings of one C# "
            "program share 8388598 characters with mcs and 8388604 with Roslyn, which then "
            "fail with CS8103; embed the score as a resource (EmbeddedResource) and read it at "
            "run time");
  // Past 268435455 characters a different message takes over; one character fewer, below, still
  // gets the one about CS8103.
  EXPECT_EQ(csharp_string_warning("the string", 268435456, 1),
            "the string has 268435456 characters, more than the 268435455 of the longest "
            "string that Roslyn writes (it crashes on it); embed the score as a resource "
            "(EmbeddedResource) and read it at run time");
  EXPECT_EQ(csharp_string_warning("the string", 268435455, 1).find("CS8103") != std::string::npos,
            true);
  // A run's constants: together past the room once, unless one was warned of alone.
  score2cs::csharp_string_limits run;
  // 4000000 and 4000001 each pass alone, but together they make 8000001, one past the room. The
  // call that crosses the line gets the warning, and later calls stay silent.
  EXPECT_EQ(run.add(4000000, 1), "");
  EXPECT_EQ(run.add(4000001, 1)
                .rfind("with this score, the constants of the run's scores have "
                       "8000001 characters together, more than 8000000: ",
                       0),
            0u);
  EXPECT_EQ(run.add(1, 1), "");
  score2cs::csharp_string_limits alone;
  EXPECT_NE(alone.add(8000001, 1), "");
  // The total is now 8000002, yet nothing more is said, since the first score already had a
  // warning of its own.
  EXPECT_EQ(alone.add(1, 1), "");
}

}  // namespace
