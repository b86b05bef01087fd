#include "command_line.hpp"

#include "program_errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace {

using score2cs::command_line;
using score2cs::parse_command_line;
using score2cs::response_file_arguments;

// Response files from a table, as the program would read them from disk.
struct response_files {
  std::map<std::string, std::string> texts;
  bool operator()(const std::string& path, std::string& text) const {
    auto found = texts.find(path);
    if (found == texts.end()) {
      errno = ENOENT;
      return false;
    }
    text = found->second;
    return true;
  }
};

TEST(ResponseFile, OneArgumentALine) {
  using list = std::vector<std::string>;
  EXPECT_EQ(response_file_arguments(""), list{});
  EXPECT_EQ(response_file_arguments("a\nb c\n"), (list{"a", "b c"}));
  EXPECT_EQ(response_file_arguments("a\r\nlast"), (list{"a", "last"}));  // CR LF; no final LF
  EXPECT_EQ(response_file_arguments("\xEF\xBB\xBF--x\n\n"), (list{"--x", ""}));  // mark; empty
  // Nothing is quoted or escaped: a shell's syntax is only text here.
  EXPECT_EQ(response_file_arguments("\"$HOME\" `x` %P% \\n\n'@f'\n"),
            (list{"\"$HOME\" `x` %P% \\n", "'@f'"}));
  EXPECT_EQ(response_file_arguments("a\rb\n"), (list{"a\rb"}));  // a lone CR stays
}

command_line parsed(const std::vector<std::string>& arguments, const response_files& files = {}) {
  command_line result;
  std::string error;
  EXPECT_TRUE(parse_command_line(arguments, result, error, files)) << error;
  return result;
}

std::string usage_error(const std::vector<std::string>& arguments,
                        const response_files& files = {}) {
  command_line result;
  std::string error;
  EXPECT_FALSE(parse_command_line(arguments, result, error, files));
  return error;
}

TEST(CommandLine, ScoresTakeTheOptionsAfterThemAndTheDefaultsBefore) {
  command_line line = parsed({"--generate", "--namespace", "App", "--class", "Tunes", "--score",
                              "a.score", "-o", "a.cs", "--score", "b.score", "--class", "Other",
                              "--member", "@B", "--item", "music/b.score", "-o", "b.cs"});
  ASSERT_EQ(line.jobs.size(), 2u);
  EXPECT_EQ(line.jobs[0].score_file, "a.score");
  EXPECT_EQ(line.jobs[0].output_file, "a.cs");
  EXPECT_EQ(line.jobs[0].names.namespace_name, "App");
  EXPECT_EQ(line.jobs[0].names.class_name, "Tunes");
  EXPECT_EQ(line.jobs[0].names.member_name, "");
  EXPECT_EQ(line.jobs[1].names.namespace_name, "App");
  EXPECT_EQ(line.jobs[1].names.class_name, "Other");
  EXPECT_EQ(line.jobs[1].names.member_name, "@B");
  EXPECT_EQ(line.jobs[1].item, "music/b.score");

  // The FILE form: one score, whose options stand anywhere.
  command_line one = parsed({"--generate", "t.score", "--member", "T"});
  ASSERT_EQ(one.jobs.size(), 1u);
  EXPECT_EQ(one.jobs[0].score_file, "t.score");
  EXPECT_EQ(one.jobs[0].names.member_name, "T");
}

TEST(CommandLine, ResponseFilesStandWhereOptionsMay) {
  response_files files;
  files.texts["args"] = "--generate\n--score\n/odd \"$dir\"/a.score\n--member\n@class\n";
  command_line line = parsed({"--msbuild", "p.csproj", "@args", "--access", "@public"}, files);
  ASSERT_EQ(line.jobs.size(), 1u);
  EXPECT_EQ(line.jobs[0].score_file, "/odd \"$dir\"/a.score");
  EXPECT_EQ(line.jobs[0].names.member_name, "@class");  // a value, never a file
  EXPECT_EQ(line.jobs[0].names.access, "@public");
  EXPECT_EQ(line.msbuild_project, "p.csproj");

  // What a response file gives is not read as a response file again, and an
  // operand after -- never is.
  files.texts["outer"] = "--declaration\n@inner\n";
  EXPECT_EQ(parsed({"@outer"}, files).score_file, "@inner");
  EXPECT_EQ(parsed({"--", "@outer"}, files).score_file, "@outer");
  EXPECT_EQ(usage_error({"@missing"}),
            "cannot read the response file 'missing': No such file or directory");
}

TEST(CommandLine, ScoreMistakes) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"--generate", "--score", "a", "--score", "b", "-o", "b.cs"},
       "the score 'a' needs an --output of its own"},
      {{"--generate", "--score", "a", "-o", "x.cs", "--score", "b", "-o", "x.cs"},
       "two scores have the --output 'x.cs'"},
      {{"--generate", "--member", "M", "--score", "a"},
       "--member goes after the --score it is for"},
      {{"--generate", "--score", "a", "b"}, "give the score as FILE or with --score, not both"},
      {{"--score", "a"}, "--score goes with --generate"},
      {{"--msbuild", "p.csproj"}, "--msbuild goes with --generate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(usage_error(c.arguments), c.error);
  }
}

// Names in messages: what would hide or break the line shows as U+XXXX.
TEST(Messages, QuotedNamesShowEveryCharacter) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"music/tune.score", "'music/tune.score'"},
      {"caf\xC3\xA9 \xF0\x9F\x8E\xB5",
       "'caf\xC3\xA9 \xF0\x9F\x8E\xB5'"},  // letters, a space, U+1F3B5
      {"a\nb\tc", "'aU+000AbU+0009c'"},
      {"x\xE2\x80\xA8y\xC2\x85z", "'xU+2028yU+0085z'"},  // line separator, NEL
      {"\xE2\x80\xAE"
       "evil",
       "'U+202Eevil'"},          // right-to-left override
      {"bad\xFF", "'bad\xFF'"},  // not UTF-8: as it is
      {"cut\xE2\x80", "'cut\xE2\x80'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(score2cs::quoted(c.name), c.shown);
  }
}

}  // namespace
