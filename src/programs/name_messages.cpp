#include "name_messages.hpp"

namespace score2cs {
namespace {

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

}  // namespace

std::string option_message(const requested_names& names, const std::string& score_file,
                           name_fault fault, const name_flaw& flaw, const csharp_names& made) {
  switch (fault) {
    case name_fault::bad_namespace:
      return "--namespace: " + quoted(names.namespace_name) +
             " is not a C# namespace name: " + flaw_words(flaw);
    case name_fault::bad_class:
      return "--class: " + quoted(names.class_name) +
             " is not a C# identifier: " + flaw_words(flaw);
    case name_fault::bad_member:
      return "--member: " + quoted(names.member_name) +
             " is not a C# identifier: " + flaw_words(flaw);
    case name_fault::bad_access:
      return "--access: " + quoted(names.access) + " is neither internal nor public";
    case name_fault::no_default_member:
      return "no C# identifier can be made of the name " + quoted(score_file) +
             "; give one with --member";
    case name_fault::member_is_class:
    default:
      return "the member " + quoted(made.member_name) +
             " cannot have its class's name; give another with --member or --class";
  }
}

}  // namespace score2cs
