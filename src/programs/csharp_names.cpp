#include "csharp_names.hpp"

#include <algorithm>
#include <iterator>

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

bool is_ascii_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

bool is_keyword(std::string_view name) {
  return std::binary_search(std::begin(keywords), std::end(keywords), name);
}

// An identifier as C# compares it: `@name` is `name`.
std::string_view plain(std::string_view name) {
  if (!name.empty() && name.front() == '@') name.remove_prefix(1);
  return name;
}

}  // namespace

name_fault resolve_names(const requested_names& requested, const std::string& score_file,
                         csharp_names& names) {
  if (!requested.namespace_name.empty() && !is_csharp_namespace(requested.namespace_name))
    return name_fault::bad_namespace;
  if (!is_csharp_identifier(requested.class_name)) return name_fault::bad_class;
  if (!requested.member_name.empty() && !is_csharp_identifier(requested.member_name))
    return name_fault::bad_member;
  if (requested.access != "internal" && requested.access != "public") return name_fault::bad_access;
  names.namespace_name = requested.namespace_name;
  names.class_name = requested.class_name;
  names.is_public = requested.access == "public";
  names.member_name = requested.member_name;
  if (names.member_name.empty()) {
    names.member_name = score_file.empty() ? "Score" : member_name_of_file(score_file);
    if (!is_csharp_identifier(names.member_name)) return name_fault::no_default_member;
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

bool is_csharp_identifier(std::string_view name) {
  bool verbatim = !name.empty() && name.front() == '@';
  if (verbatim) name.remove_prefix(1);
  if (name.empty() || is_digit(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !is_ascii_letter(byte) && !is_digit(byte) && byte != '_') return false;
  }
  utf8_validator utf8;
  utf8.take(name.data(), name.size());
  return utf8.valid() && (verbatim || !is_keyword(name));
}

bool is_csharp_namespace(std::string_view name) {
  for (;;) {
    std::size_t dot = name.find('.');
    if (!is_csharp_identifier(name.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    name.remove_prefix(dot + 1);
  }
}

std::string member_name_of_file(std::string_view path) {
  std::size_t folder_end = path.find_last_of("/\\");
  if (folder_end != std::string_view::npos) path.remove_prefix(folder_end + 1);
  std::size_t extension = path.rfind('.');
  if (extension != std::string_view::npos && extension != 0) path = path.substr(0, extension);

  std::string name;
  bool word_start = true;
  for (char c : path) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !is_ascii_letter(byte) && !is_digit(byte)) {
      word_start = true;  // a separator: space, hyphen, dot, underscore, ...
      continue;
    }
    if (word_start && byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 'a' + 'A');
    word_start = false;
    name += c;
  }
  if (!name.empty() && is_digit(static_cast<unsigned char>(name.front()))) name.insert(0, "_");
  return name;
}

}  // namespace score2cs
