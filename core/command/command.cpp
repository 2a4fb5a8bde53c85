#include "command/command.hpp"

#include <stdexcept>

namespace mw {
namespace {

bool hasType(const json& v, ArgType t) {
  switch (t) {
    case ArgType::Text: return v.is_string();
    case ArgType::Integer: return v.is_number_integer();
    case ArgType::Unsigned: return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
    case ArgType::Number: return v.is_number();
    case ArgType::Boolean: return v.is_boolean();
    case ArgType::Object: return v.is_object();
    case ArgType::List: return v.is_array();
    case ArgType::Any: return true;
  }
  return false;
}

const char* typeWord(ArgType t) {
  switch (t) {
    case ArgType::Text: return "a text";
    case ArgType::Integer: return "a whole number";
    case ArgType::Unsigned: return "a whole number of zero or more";
    case ArgType::Number: return "a number";
    case ArgType::Boolean: return "true or false";
    case ArgType::Object: return "a record";
    case ArgType::List: return "a list";
    case ArgType::Any: return "a value";
  }
  return "a value";
}

}  // namespace

std::optional<std::string> checkArguments(const std::vector<Param>& params, const json& args) {
  if (!args.is_object() && !args.is_null()) return "the arguments must be a record";
  for (const auto& p : params) {
    bool present = args.is_object() && args.contains(p.name) && !args.at(p.name).is_null();
    if (!present) {
      if (p.required) return "missing argument `" + p.name + "`";
      continue;
    }
    if (!hasType(args.at(p.name), p.type)) return "argument `" + p.name + "` must be " + typeWord(p.type);
  }
  return std::nullopt;
}

void CommandRegistry::add(Command command) {
  auto name = command.name;
  if (!commands_.emplace(name, std::move(command)).second)
    throw std::logic_error("command registered twice: " + name);
}

const Command* CommandRegistry::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, c] : commands_) out.push_back(name);
  return out;
}

}  // namespace mw
