#include "csharp_names.hpp"

#include <algorithm>
#include <iterator>

#include "unicode.hpp"
#include "utf8.hpp"

namespace score2cs {
namespace {

// C#'s reserved keywords, Roslyn's undocumented four included; sorted.
constexpr std::string_view keywords[] = {
    "__arglist", "__makeref", "__reftype", "__refvalue", "abstract", "as",         "base",
    "bool",      "break",     "byte",      "case",       "catch",    "char",       "checked",
    "class",     "const",     "continue",  "decimal",    "default",  "delegate",   "do",
    "double",    "else",      "enum",      "event",      "explicit", "extern",     "false",
    "finally",   "fixed",     "float",     "for",        "foreach",  "goto",       "if",
    "implicit",  "in",        "int",       "interface",  "internal", "is",         "lock",
    "long",      "namespace", "new",       "null",       "object",   "operator",   "out",
    "override",  "params",    "private",   "protected",  "public",   "readonly",   "ref",
    "return",    "sbyte",     "sealed",    "short",      "sizeof",   "stackalloc", "static",
    "string",    "struct",    "switch",    "this",       "throw",    "true",       "try",
    "typeof",    "uint",      "ulong",     "unchecked",  "unsafe",   "ushort",     "using",
    "virtual",   "void",      "volatile",  "while"};

bool is_keyword(std::string_view name) {
  return std::binary_search(std::begin(keywords), std::end(keywords), name);
}

// Whether an identifier may start with `c`: a letter of the BMP (Roslyn reads
// UTF-16 units, and a surrogate is no letter) or an underscore.
bool may_start(char32_t c) {
  if (c == '_') return true;
  if (c >= 0x10000) return false;
  switch (category_of(c)) {
    case unicode_category::uppercase_letter:
    case unicode_category::lowercase_letter:
    case unicode_category::titlecase_letter:
    case unicode_category::modifier_letter:
    case unicode_category::other_letter:
    case unicode_category::letter_number:
      return true;
    default:
      return false;
  }
}

// Whether `c` may stand in an identifier after its first character.
bool may_follow(char32_t c) {
  if (may_start(c)) return true;
  if (c >= 0x10000) return false;
  switch (category_of(c)) {
    case unicode_category::nonspacing_mark:
    case unicode_category::spacing_combining_mark:
    case unicode_category::decimal_digit_number:
    case unicode_category::connector_punctuation:
    case unicode_category::format:
      return true;
    default:
      return false;
  }
}

// An identifier as C# compares it: `@name` is `name`, and format characters
// are no part of it.
std::string plain(std::string_view name) {
  if (!name.empty() && name.front() == '@') name.remove_prefix(1);
  std::string text;
  for_each_code_point(name, [&text](char32_t c) {
    if (category_of(c) != unicode_category::format) append_utf8(text, c);
  });
  return text;
}

void append_code_point_name(std::string& text, char32_t c) {
  static constexpr char hex[] = "0123456789ABCDEF";
  text += "U+";
  int digits = c > 0xFFFF ? (c > 0xFFFFF ? 6 : 5) : 4;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    text += hex[(c >> shift) & 0xF];
}

}  // namespace

std::string flaw_words(const name_flaw& flaw) {
  std::string text;
  switch (flaw.what) {
    case name_flaw::kind::empty:
      return "it is empty";
    case name_flaw::kind::empty_part:
      return "a dot at an end or beside another";
    case name_flaw::kind::not_utf8:
      return "it is not UTF-8";
    case name_flaw::kind::keyword:
      return "it is a C# keyword (write @" + flaw.keyword + ")";
    case name_flaw::kind::bad_start:
    case name_flaw::kind::bad_character:
      append_code_point_name(text, flaw.code_point);
      text += ", ";
      text += category_words(category_of(flaw.code_point));
      // Roslyn reads UTF-16 units: a surrogate pair is no letter.
      if (flaw.code_point >= 0x10000) {
        text += " beyond the BMP, which C# takes in none";
        return text;
      }
      text +=
          flaw.what == name_flaw::kind::bad_start ? ", cannot start one" : ", cannot stand in one";
      return text;
    case name_flaw::kind::none:
    default:
      return text;
  }
}

name_fault resolve_names(const requested_names& requested, const std::string& score_file,
                         csharp_names& names, name_flaw& flaw) {
  flaw = name_flaw();
  if (!requested.namespace_name.empty() && !is_csharp_namespace(requested.namespace_name, flaw))
    return name_fault::bad_namespace;
  if (!is_csharp_identifier(requested.class_name, flaw)) return name_fault::bad_class;
  if (!requested.member_name.empty() && !is_csharp_identifier(requested.member_name, flaw))
    return name_fault::bad_member;
  if (requested.access != "internal" && requested.access != "public") return name_fault::bad_access;
  names.namespace_name = requested.namespace_name;
  names.class_name = requested.class_name;
  names.is_public = requested.access == "public";
  names.member_name = requested.member_name;
  if (names.member_name.empty()) {
    names.member_name =
        score_file.empty() ? std::string(standard_input_member) : member_name_of_file(score_file);
    if (!is_csharp_identifier(names.member_name, flaw)) return name_fault::no_default_member;
  }
  if (plain(names.member_name) == plain(names.class_name)) return name_fault::member_is_class;
  return name_fault::none;
}

std::string constant_name(const csharp_names& names) {
  std::string name;
  std::string_view rest = names.namespace_name;
  while (!rest.empty()) {
    std::size_t dot = rest.find('.');
    name += plain(rest.substr(0, dot));
    name += '.';
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  name += plain(names.class_name);
  name += '.';
  name += plain(names.member_name);
  return name;
}

bool is_csharp_identifier(std::string_view name, name_flaw& flaw) {
  bool verbatim = !name.empty() && name.front() == '@';
  if (verbatim) name.remove_prefix(1);
  flaw = name_flaw();
  if (name.empty()) {
    flaw.what = name_flaw::kind::empty;
    return false;
  }
  utf8_validator utf8;
  if (!utf8.take(name.data(), name.size()) || !utf8.valid()) {
    flaw.what = name_flaw::kind::not_utf8;
    return false;
  }
  bool first = true;
  for_each_code_point(name, [&](char32_t c) {
    if (flaw.what == name_flaw::kind::none && !(first ? may_start(c) : may_follow(c))) {
      flaw.what =
          first && may_follow(c) ? name_flaw::kind::bad_start : name_flaw::kind::bad_character;
      flaw.code_point = c;
    }
    first = false;
  });
  if (flaw.what != name_flaw::kind::none) return false;
  if (!verbatim && is_keyword(name)) {
    flaw.what = name_flaw::kind::keyword;
    flaw.keyword = name;
    return false;
  }
  return true;
}

bool is_csharp_identifier(std::string_view name) {
  name_flaw flaw;
  return is_csharp_identifier(name, flaw);
}

bool is_csharp_namespace(std::string_view name, name_flaw& flaw) {
  const std::string_view whole = name;
  for (;;) {
    std::size_t dot = name.find('.');
    if (!is_csharp_identifier(name.substr(0, dot), flaw)) {
      // "My..App", ".App", "App.": an empty name beside a dot.
      if (flaw.what == name_flaw::kind::empty && !whole.empty())
        flaw.what = name_flaw::kind::empty_part;
      return false;
    }
    if (dot == std::string_view::npos) return true;
    name.remove_prefix(dot + 1);
  }
}

bool is_csharp_namespace(std::string_view name) {
  name_flaw flaw;
  return is_csharp_namespace(name, flaw);
}

std::string member_name_of_file(std::string_view path) {
  std::size_t folder_end = path.find_last_of("/\\");
  if (folder_end != std::string_view::npos) path.remove_prefix(folder_end + 1);
  std::size_t extension = path.rfind('.');
  if (extension != std::string_view::npos && extension != 0) path = path.substr(0, extension);

  std::string name;
  bool word_start = true;
  bool starts_badly = false;  // the first character may not start an identifier
  for_each_code_point(path, [&](char32_t c) {
    if (c == '_' || !may_follow(c)) {
      word_start = true;  // a separator: space, hyphen, dot, underscore, ...
      return;
    }
    if (name.empty()) starts_badly = !may_start(c);
    if (word_start) c = upper_case_of(c);
    word_start = false;
    append_utf8(name, c);
  });
  if (starts_badly) name.insert(0, "_");
  return name;
}

std::string csharp_identifier_text(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  for_each_code_point(name, [&text](char32_t c) {
    if (c < 0x80) {
      text += static_cast<char>(c);
      return;
    }
    text += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
      text += hex[(c >> shift) & 0xF];
  });
  return text;
}

}  // namespace score2cs
