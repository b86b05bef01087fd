/*
 * Turns the program's arguments into a command_line, or into one error message. A single pass
 * takes the arguments from left to right, putting a response file's lines in the place of the
 * argument that named it, and looks each option up in one table. Options before the first --score
 * collect in a default job that each --score copies; later ones change the newest job. Rules that
 * depend on the whole line, such as which options need --generate, wait until the pass is over, so
 * options may come before the mode they belong to.
 */
#include "command_line.hpp"

#include <cerrno>

#include "program_errors.hpp"

namespace score2cs {

// Nothing ties this text to the table of options below: a change to one needs the same change in
// the other.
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
    "  @FILE              read more arguments from FILE, one a line\n"
    "\n"
    "With --generate:\n"
    "  --namespace NAME   the namespace (default: none)\n"
    "  --class NAME       the static partial class (default: Scores)\n"
    "  --member NAME      the constant (default: FILE's name in PascalCase,\n"
    "                     or Score)\n"
    "  --access ACCESS    internal (the default) or public\n"
    "  -o, --output PATH  write the C# file to PATH, replacing it only once it\n"
    "                     is complete and only when its text changes\n"
    "  --score FILE       one more score: the options after it are its own,\n"
    "                     those before the first --score hold for all; with\n"
    "                     two or more, each needs its --output\n"
    "  --item NAME        the score's name in the C# file and in messages\n"
    "  --msbuild PROJECT  report errors as MSBuild shows them, in the words of\n"
    "                     PROJECT's Score items\n"
    "\n"
    "Exit status: 0 on success, 1 when reading or writing failed or the score\n"
    "cannot be made into C#, 2 for a wrong command line.\n";

// Each line is one argument exactly as it stands, with no quoting and no trimming of spaces. An
// empty line is an empty argument, but a final line feed adds none: "a\r\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> response_file_arguments(std::string_view text) {
  // A UTF-8 byte order mark would otherwise become part of the first argument.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> arguments;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // On a last line without a line feed `end` is npos, and substr then takes all that is left.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A carriage return is dropped only as part of a CR LF pair; at the end of an unfinished last
    // line it stays.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    arguments.emplace_back(line);
  }
  return arguments;
}

namespace {

enum class option_id {
  declaration,
  generate,
  help,
  version,
  namespace_name,
  class_name,
  member,
  access,
  output,
  score,
  item,
  msbuild,
};

// Tells the parser whether to look for a value, before it knows what the option does.
enum class option_kind { flag, value };

struct option_spec {
  std::string_view long_name;  // without the leading --
  char short_name;             // 0: none
  option_kind kind;
  option_id id;
};

// A new flag also needs its case in take_flag, and a new value option its case in take_value;
// without one, the default branch there refuses it.
constexpr option_spec options[] = {
    {"declaration", 0, option_kind::flag, option_id::declaration},
    {"generate", 0, option_kind::flag, option_id::generate},
    {"help", 'h', option_kind::flag, option_id::help},
    {"version", 0, option_kind::flag, option_id::version},
    {"namespace", 0, option_kind::value, option_id::namespace_name},
    {"class", 0, option_kind::value, option_id::class_name},
    {"member", 0, option_kind::value, option_id::member},
    {"access", 0, option_kind::value, option_id::access},
    {"output", 'o', option_kind::value, option_id::output},
    {"score", 0, option_kind::value, option_id::score},
    {"item", 0, option_kind::value, option_id::item},
    {"msbuild", 0, option_kind::value, option_id::msbuild},
};

// Names match in full only: an abbreviation such as --gen is an unknown option.
const option_spec* find_long(std::string_view name) {
  for (const option_spec& option : options)
    if (option.long_name == name) return &option;
  return nullptr;
}

const option_spec* find_short(char name) {
  // The test for 0 keeps a null character in an argument from matching the options that have no
  // short name.
  for (const option_spec& option : options)
    if (option.short_name != 0 && option.short_name == name) return &option;
  return nullptr;
}

// Takes the options and the operand in order; --help and --version end the
// reading at once, as they do in GNU programs.
class parser {
 public:
  // The arguments are copied because response files are inserted among them. The result, the error
  // and the reader are held by reference and must outlive the parser.
  parser(const std::vector<std::string>& arguments, command_line& result, std::string& error,
         const response_file_reader& read_response_file)
      : arguments_(arguments),
        expandable_(arguments.size(), true),
        result_(result),
        error_(error),
        read_response_file_(read_response_file) {}

  bool run() {
    bool options_ended = false;
    while (next_ < arguments_.size()) {
      const bool expandable = expandable_[next_];
      // A copy, not a reference: expand() inserts into arguments_, which may move its strings.
      // With next_ already advanced, the handlers find an option's separate value at next_.
      const std::string argument = arguments_[next_++];
      bool finished = false;
      // The order of these tests matters. "--" comes before the long options, and the size checks
      // let a lone "-" or "@" fall through to the operand. After "--", everything is an operand,
      // even "@x" or "-h".
      if (!options_ended && argument == "--") {
        options_ended = true;
      } else if (!options_ended && expandable && argument.size() > 1 && argument[0] == '@') {
        if (!expand(argument.substr(1))) return false;
      } else if (!options_ended && argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
        if (!take_long(argument, finished)) return false;
      } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
        if (!take_short(argument, finished)) return false;
      } else if (!take_operand(argument)) {
        return false;
      }
      // Skips check(), so "--member X --help" shows the help instead of failing for want of
      // --generate.
      if (finished) return true;
    }
    return check();
  }

 private:
  // A response file's arguments take its place; they are not expanded again.
  bool expand(const std::string& path) {
    std::string text;
    // Cleared so that a reader that fails without setting errno does not bring an older error into
    // the message.
    errno = 0;
    if (!read_response_file_(path, text)) {
      // Saved first, since building the message may change errno.
      int error_number = errno;
      return fail("cannot read the response file " + quoted(path) + ": " +
                  error_text(error_number));
    }
    std::vector<std::string> lines = response_file_arguments(text);
    // next_ is already past the @FILE argument, so the lines are read next: with "p" and "q" in
    // the file, "@f x" becomes "@f p q x" and reading goes on at "p".
    arguments_.insert(arguments_.begin() + static_cast<std::ptrdiff_t>(next_), lines.begin(),
                      lines.end());
    // The same count at the same place, so that both vectors keep matching index for index.
    expandable_.insert(expandable_.begin() + static_cast<std::ptrdiff_t>(next_), lines.size(),
                       false);
    return true;
  }

  // --name, --name=VALUE, or --name VALUE.
  bool take_long(const std::string& argument, bool& finished) {
    std::string_view text(argument);
    text.remove_prefix(2);
    // The first equals sign splits the argument: --item=a=b gives the value "a=b". Without one,
    // `equals` is npos and the name is the whole text.
    std::size_t equals = text.find('=');
    std::string_view name = text.substr(0, equals);
    const option_spec* option = find_long(name);
    if (option == nullptr) return fail("unknown option " + quoted("--" + std::string(name)));
    std::string shown = "--" + std::string(name);
    if (option->kind == option_kind::flag) {
      // Even an empty value is refused, as in --help=.
      if (equals != std::string_view::npos)
        return fail("option " + quoted(shown) + " takes no value");
      return take_flag(*option, finished);
    }
    if (equals != std::string_view::npos)
      return take_value(*option, shown, text.substr(equals + 1));
    if (next_ == arguments_.size()) return fail("option " + quoted(shown) + " needs a value");
    // The next argument is the value whatever it looks like: "--member --help" names the member
    // "--help", and an "@x" here is not expanded.
    return take_value(*option, shown, arguments_[next_++]);
  }

  // -h, -o VALUE or -oVALUE.
  bool take_short(const std::string& argument, bool& finished) {
    // run() sends only arguments of two characters or more here, so argument[1] exists.
    const option_spec* option = find_short(argument[1]);
    std::string shown = argument.substr(0, 2);
    if (option == nullptr) return fail("unknown option " + quoted(shown));
    if (option->kind == option_kind::flag) {
      // Short flags cannot be bundled: whatever follows the letter counts as a value.
      if (argument.size() > 2) return fail("option " + quoted(shown) + " takes no value");
      return take_flag(*option, finished);
    }
    if (argument.size() > 2)
      return take_value(*option, shown, std::string_view(argument).substr(2));
    if (next_ == arguments_.size()) return fail("option " + quoted(shown) + " needs a value");
    return take_value(*option, shown, arguments_[next_++]);
  }

  bool take_flag(const option_spec& option, bool& finished) {
    switch (option.id) {
      case option_id::help:
        result_.action = program_action::help;
        finished = true;
        return true;
      case option_id::version:
        result_.action = program_action::version;
        finished = true;
        return true;
      case option_id::declaration:
      case option_id::generate: {
        program_action action = option.id == option_id::declaration ? program_action::declaration
                                                                    : program_action::csharp_file;
        // `session` stands for no mode chosen yet. Giving the same flag twice is fine; only the
        // other one clashes.
        if (result_.action != program_action::session && result_.action != action)
          return fail("--declaration and --generate do not go together");
        result_.action = action;
        return true;
      }
      default:
        return fail("option " + quoted(option.long_name) + " needs a value");
    }
  }

  // The score that a per-score option is for: the last --score's, or the
  // one score of the FILE form.
  score_job& current() { return scores_.empty() ? defaults_ : scores_.back(); }

  // An option that names one score's own file or name: it goes after the
  // --score it is for, once there is one.
  bool take_own(const std::string& shown, std::string& field, std::string_view value) {
    field = value;
    // Remembered, not refused: without a --score the option belongs to the one score of the FILE
    // form. A --score that comes later turns it into an error.
    if (scores_.empty()) own_option_before_score_ = shown;
    return true;
  }

  bool take_value(const option_spec& option, const std::string& shown, std::string_view value) {
    // Noted for check(), which knows the final mode. --msbuild is left out because check() tests
    // its stored project instead.
    if (option.id != option_id::msbuild) generator_option_ = shown;
    switch (option.id) {
      case option_id::namespace_name:
        current().names.namespace_name = value;
        return true;
      case option_id::class_name:
        current().names.class_name = value;
        return true;
      case option_id::access:
        current().names.access = value;
        return true;
      case option_id::member:
        return take_own(shown, current().names.member_name, value);
      case option_id::item:
        return take_own(shown, current().item, value);
      case option_id::output:
        // An empty path must not get in, as check() reads an empty output_file as no --output
        // given.
        if (value.empty()) return fail("option " + quoted(shown) + " needs a value");
        return take_own(shown, current().output_file, value);
      case option_id::score:
        if (value.empty()) return fail("option " + quoted(shown) + " needs a value");
        if (!own_option_before_score_.empty())
          return fail(own_option_before_score_ + " goes after the --score it is for");
        // Copies the defaults, not the previous job. In "--class A --score x --class B --score y",
        // B changes x's job alone, and y starts again from A.
        scores_.push_back(defaults_);
        // Standard input is kept as an empty name, which check() turns back into "-" for its
        // message.
        scores_.back().score_file = value == "-" ? std::string() : std::string(value);
        return true;
      case option_id::msbuild:
        if (value.empty()) return fail("option " + quoted(shown) + " needs a value");
        result_.msbuild_project = value;
        return true;
      default:
        return fail("option " + quoted(shown) + " takes no value");
    }
  }

  bool take_operand(const std::string& argument) {
    // A lone "-" counts as the operand too, though it leaves score_file empty, so "- a" is
    // refused.
    if (operand_taken_) return fail("one score file at most: " + quoted(argument) + " is a second");
    operand_taken_ = true;
    if (argument != "-") result_.score_file = argument;
    return true;
  }

  // What holds only once all arguments are read.
  bool check() {
    if (!generator_option_.empty() && result_.action != program_action::csharp_file)
      return fail(generator_option_ + " goes with --generate");
    if (!result_.msbuild_project.empty() && result_.action != program_action::csharp_file)
      return fail("--msbuild goes with --generate");
    // The other modes leave `jobs` empty and keep their operand in score_file.
    if (result_.action != program_action::csharp_file) return true;
    if (!scores_.empty() && operand_taken_)
      return fail("give the score as FILE or with --score, not both");
    // The FILE form becomes a list of one job, built from the defaults, where its options were
    // collected. With --generate, `jobs` therefore has at least one entry.
    if (scores_.empty()) {
      defaults_.score_file = result_.score_file;
      scores_.push_back(defaults_);
    }
    // The name now lives in the job alone.
    result_.score_file.clear();
    // A single score may go without --output; several may not.
    if (scores_.size() > 1) {
      for (std::size_t i = 0; i < scores_.size(); ++i) {
        const score_job& job = scores_[i];
        std::string name = job.score_file.empty() ? "-" : job.score_file;
        if (job.output_file.empty())
          return fail("the score " + quoted(name) + " needs an --output of its own");
        // Looks only at earlier jobs, which meets each pair once and never compares a job with
        // itself.
        for (std::size_t j = 0; j < i; ++j)
          if (scores_[j].output_file == job.output_file)
            return fail("two scores have the --output " + quoted(job.output_file));
      }
    }
    // Empties the parser's own list, so run() is good for one call.
    result_.jobs = std::move(scores_);
    return true;
  }

  // Returns false so that a caller can store the message and stop in one statement.
  bool fail(const std::string& message) {
    error_ = message;
    return false;
  }

  std::vector<std::string> arguments_;
  std::vector<bool> expandable_;  // false for what a response file gave
  command_line& result_;
  std::string& error_;
  const response_file_reader& read_response_file_;
  std::size_t next_ = 0;
  bool operand_taken_ = false;
  std::string generator_option_;  // the last option that only --generate takes
  score_job defaults_;            // before the first --score: for every score
  std::vector<score_job> scores_;
  std::string own_option_before_score_;  // --member, --item or --output before any --score
};

}  // namespace

bool parse_command_line(const std::vector<std::string>& arguments, command_line& result,
                        std::string& error, const response_file_reader& read_response_file) {
  // Starts from a fresh result, so nothing from an earlier parse stays. After a failure it may be
  // partly filled: use it only when this returns true. `error` is written only on failure.
  result = command_line();
  return parser(arguments, result, error, read_response_file).run();
}

}  // namespace score2cs
