#include "command_line.hpp"

#include "csharp_names.hpp"

namespace score2cs {

const std::string_view usage_text =
    "Usage: score2cs [OPTION]... [FILE]\n"
    "Turn a plovik score into a C# string declaration.\n"
    "\n"
    "With no FILE, or when FILE is -, read the score from standard input.\n"
    "With no option, print a prompt, then the declaration between two banners,\n"
    "then wait for one more line.\n"
    "\n"
    "  --declaration      print the declaration alone, with no prompt, banners\n"
    "                     or final read\n"
    "  --generate         print a C# source file that declares the score as a\n"
    "                     constant, for builds\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "With --generate:\n"
    "  --namespace NAME   the namespace (default: none)\n"
    "  --class NAME       the static partial class (default: Scores)\n"
    "  --member NAME      the constant (default: FILE's name in PascalCase,\n"
    "                     or Score)\n"
    "  --access ACCESS    internal (the default) or public\n"
    "  -o, --output PATH  write the C# file to PATH, replacing it only once it\n"
    "                     is complete\n"
    "\n"
    "Exit status: 0 on success, 1 when reading or writing failed or the score\n"
    "cannot be made into C#, 2 for a wrong command line.\n";

namespace {

enum class option_kind { flag, value };

struct option_spec {
  std::string_view long_name;  // without the leading --
  char short_name;             // 0: none
  option_kind kind;
};

constexpr option_spec options[] = {
    {"declaration", 0, option_kind::flag}, {"generate", 0, option_kind::flag},
    {"help", 'h', option_kind::flag},      {"version", 0, option_kind::flag},
    {"namespace", 0, option_kind::value},  {"class", 0, option_kind::value},
    {"member", 0, option_kind::value},     {"access", 0, option_kind::value},
    {"output", 'o', option_kind::value},
};

const option_spec* find_long(std::string_view name) {
  for (const option_spec& option : options)
    if (option.long_name == name) return &option;
  return nullptr;
}

const option_spec* find_short(char name) {
  for (const option_spec& option : options)
    if (option.short_name != 0 && option.short_name == name) return &option;
  return nullptr;
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// Takes the options and the operand in order; --help and --version end the
// reading at once, as they do in GNU programs.
class parser {
 public:
  parser(const std::vector<std::string>& arguments, command_line& result, std::string& error)
      : arguments_(arguments), result_(result), error_(error) {}

  bool run() {
    bool options_ended = false;
    while (next_ < arguments_.size()) {
      const std::string& argument = arguments_[next_++];
      bool finished = false;
      if (!options_ended && argument == "--") {
        options_ended = true;
      } else if (!options_ended && argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
        if (!take_long(argument, finished)) return false;
      } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
        if (!take_short(argument, finished)) return false;
      } else if (!take_operand(argument)) {
        return false;
      }
      if (finished) return true;
    }
    return check();
  }

 private:
  // --name, --name=VALUE, or --name VALUE.
  bool take_long(const std::string& argument, bool& finished) {
    std::string_view text(argument);
    text.remove_prefix(2);
    std::size_t equals = text.find('=');
    std::string_view name = text.substr(0, equals);
    const option_spec* option = find_long(name);
    if (option == nullptr) return fail("unknown option " + quoted("--" + std::string(name)));
    std::string shown = "--" + std::string(name);
    if (option->kind == option_kind::flag) {
      if (equals != std::string_view::npos)
        return fail("option " + quoted(shown) + " takes no value");
      return take_flag(*option, finished);
    }
    if (equals != std::string_view::npos)
      return take_value(*option, shown, text.substr(equals + 1));
    if (next_ == arguments_.size()) return fail("option " + quoted(shown) + " needs a value");
    return take_value(*option, shown, arguments_[next_++]);
  }

  // -h, -o VALUE or -oVALUE.
  bool take_short(const std::string& argument, bool& finished) {
    const option_spec* option = find_short(argument[1]);
    std::string shown = argument.substr(0, 2);
    if (option == nullptr) return fail("unknown option " + quoted(shown));
    if (option->kind == option_kind::flag) {
      if (argument.size() > 2) return fail("option " + quoted(shown) + " takes no value");
      return take_flag(*option, finished);
    }
    if (argument.size() > 2)
      return take_value(*option, shown, std::string_view(argument).substr(2));
    if (next_ == arguments_.size()) return fail("option " + quoted(shown) + " needs a value");
    return take_value(*option, shown, arguments_[next_++]);
  }

  bool take_flag(const option_spec& option, bool& finished) {
    if (option.long_name == "help") {
      result_.action = program_action::help;
      finished = true;
    } else if (option.long_name == "version") {
      result_.action = program_action::version;
      finished = true;
    } else {
      program_action action = option.long_name == "declaration" ? program_action::declaration
                                                                : program_action::csharp_file;
      if (result_.action != program_action::session && result_.action != action)
        return fail("--declaration and --generate do not go together");
      result_.action = action;
    }
    return true;
  }

  bool take_value(const option_spec& option, const std::string& shown, std::string_view value) {
    generator_option_ = shown;
    csharp_names& names = result_.names;
    if (option.long_name == "namespace") {
      if (!value.empty() && !is_csharp_namespace(value))
        return fail(shown + ": " + quoted(value) + " is not a C# namespace name");
      names.namespace_name = value;
    } else if (option.long_name == "class") {
      if (!is_csharp_identifier(value))
        return fail(shown + ": " + quoted(value) + " is not a C# identifier");
      names.class_name = value;
    } else if (option.long_name == "member") {
      if (!is_csharp_identifier(value))
        return fail(shown + ": " + quoted(value) + " is not a C# identifier");
      names.member_name = value;
    } else if (option.long_name == "access") {
      if (value != "internal" && value != "public")
        return fail(shown + ": " + quoted(value) + " is neither internal nor public");
      names.is_public = value == "public";
    } else {
      if (value.empty()) return fail("option " + quoted(shown) + " needs a value");
      result_.output_file = value;
    }
    return true;
  }

  bool take_operand(const std::string& argument) {
    if (operand_taken_) return fail("one score file at most: " + quoted(argument) + " is a second");
    operand_taken_ = true;
    if (argument != "-") result_.score_file = argument;
    return true;
  }

  // What holds only once all arguments are read.
  bool check() {
    if (!generator_option_.empty() && result_.action != program_action::csharp_file)
      return fail(generator_option_ + " goes with --generate");
    if (result_.action != program_action::csharp_file) return true;
    csharp_names& names = result_.names;
    if (names.member_name.empty()) {
      if (result_.score_file.empty()) {
        names.member_name = "Score";
      } else {
        names.member_name = member_name_of_file(result_.score_file);
        if (!is_csharp_identifier(names.member_name))
          return fail("no C# identifier can be made of the name " + quoted(result_.score_file) +
                      "; give one with --member");
      }
    }
    if (names.member_name == names.class_name)
      return fail("the member " + quoted(names.member_name) +
                  " cannot have its class's name; give another with --member or --class");
    return true;
  }

  bool fail(const std::string& message) {
    error_ = message;
    return false;
  }

  const std::vector<std::string>& arguments_;
  command_line& result_;
  std::string& error_;
  std::size_t next_ = 0;
  bool operand_taken_ = false;
  std::string generator_option_;  // the last option that only --generate takes
};

}  // namespace

bool parse_command_line(const std::vector<std::string>& arguments, command_line& result,
                        std::string& error) {
  result = command_line();
  return parser(arguments, result, error).run();
}

}  // namespace score2cs
