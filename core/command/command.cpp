/*
 * Decides whether a call may go ahead. checkArguments holds the given JSON against a command's
 * parameter list, and CommandRegistry::admit weighs the command's Access against the session, then
 * its conditions, then the records it names. Records found on the way are left in the Context's
 * checked_ map, where Context::record picks them up for the handler. A refusal comes back as text
 * for the caller, while a mistake in the registration itself throws std::logic_error.
 */
#include "command/command.hpp"

#include <algorithm>

#include <stdexcept>

#include "command/context.hpp"

namespace mw {
namespace {

bool hasType(const json& v, ArgType t) {
  switch (t) {
    case ArgType::Text: return v.is_string();
    case ArgType::Integer: return v.is_number_integer();
    // A JSON whole number can be held as signed although it is not negative, for example when it
    // was built from a C++ int. So a signed 5 passes here and -5 does not.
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

// Stops at the first parameter that fails, in the order of `params`. Arguments that no parameter
// names are ignored.
std::optional<std::string> checkArguments(const std::vector<Param>& params, const json& args) {
  if (!args.is_object() && !args.is_null()) return "the arguments must be a record";
  for (const auto& p : params) {
    // A null value counts as not given: it fails a required parameter and passes an optional one
    // without a type check. Null `args` as a whole behave like an empty record.
    bool present = args.is_object() && args.contains(p.name) && !args.at(p.name).is_null();
    if (!present) {
      if (p.required) return "missing argument `" + p.name + "`";
      continue;
    }
    const json& v = args.at(p.name);
    if (!hasType(v, p.type)) return "argument `" + p.name + "` must be " + typeWord(p.type);
    // The limit counts bytes, not characters, and the text is measured in place without a copy.
    // With the default of 65536 bytes, a text of exactly that size passes and one byte more is
    // refused as "at most 64 KB".
    if (v.is_string() && v.get_ref<const std::string&>().size() > p.maxBytes)
      return "argument `" + p.name + "` is too long (at most " + std::to_string(p.maxBytes / 1024) + " KB)";
  }
  return std::nullopt;
}

const char* recordKindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::Client: return "client";
    case RecordKind::Professional: return "professional";
    case RecordKind::FamilyAccount: return "family account";
    case RecordKind::CoverageGrant: return "coverage grant";
    case RecordKind::Workspace: return "workspace";
    case RecordKind::Media: return "media";
  }
  return "record";
}

const char* rightName(Right right) {
  switch (right) {
    case Right::See: return "see";
    case Right::WorkWith: return "work with";
    case Right::Edit: return "edit";
    case Right::Delete: return "delete";
    case Right::Administer: return "administer";
    case Right::InWorkspace: return "use in the workspace";
  }
  return "use";
}

// Works on a copy, so calls can be chained on a temporary and a shared base Access is never
// changed by the commands that extend it.
Access Access::on(std::string param, RecordKind kind, Right right) const {
  Access a = *this;
  a.records.push_back({std::move(param), kind, right});
  return a;
}

Access Access::onceSignedIn(std::string param, RecordKind kind, Right right) const {
  Access a = *this;
  a.records.push_back({std::move(param), kind, right, true});
  return a;
}

Access Access::when(Condition condition) const {
  Access a = *this;
  a.conditions.push_back(std::move(condition));
  return a;
}

void CommandRegistry::setRecordResolver(RecordKind kind, RecordResolver resolver) {
  // emplace keeps an existing entry, so a second resolver for a kind throws and never replaces the
  // first.
  if (!resolvers_.emplace(kind, std::move(resolver)).second)
    throw std::logic_error(std::string("records resolved twice: ") + recordKindName(kind));
}

std::optional<std::string> CommandRegistry::admit(const Access& access, const json& args, Context& ctx) const {
  // Cleared before any check, so a handler cannot see records that belonged to the previous
  // command.
  ctx.checked_.clear();
  const Session& s = ctx.session();
  if (access.level != Access::Level::Anyone) {
    if (!s.userId) return "Please sign in first.";
    // Runs before roles and records are looked at, so a session that may no longer act gets that
    // answer first.
    if (sessionCheck_)
      if (auto refusal = sessionCheck_(ctx)) return refusal;
    if (!access.roles.empty() && std::find(access.roles.begin(), access.roles.end(), s.role) == access.roles.end())
      return "Your role does not allow this.";
    if (access.level == Access::Level::Unlocked && !s.dataUnlocked)
      return "The client data is locked. Sign in with your password to unlock it.";
  }
  for (const auto& c : access.conditions)
    if (!c.holds(ctx)) return c.refusal;
  for (const auto& rule : access.records) {
    // The entry is made even when the id turns out to be missing. Context::record relies on this:
    // a null entry means the argument was not given, no entry means the access never named it. The
    // reference stays valid while the map grows, as std::map does not move its elements.
    json& slot = ctx.checked_[rule.param];
    slot = nullptr;
    const json* id = args.is_object() && args.contains(rule.param) ? &args.at(rule.param) : nullptr;
    // Not given (or empty): the handler answers for a missing id as it does for any argument.
    if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
    if (rule.onceSignedIn && !s.userId) continue;
    auto resolver = resolvers_.find(rule.kind);
    // Throws instead of letting the call pass, so a record kind without a resolver cannot open a
    // command to everybody.
    if (resolver == resolvers_.end())
      throw std::logic_error(std::string("nothing resolves ") + recordKindName(rule.kind) + " records");
    RecordCheck check = resolver->second(ctx, id->get<std::string>(), rule.right);
    if (!check.record) return check.refusal;
    slot = std::move(*check.record);
  }
  return std::nullopt;
}

void CommandRegistry::add(Command command) {
  // Copied first because `command` is moved from in the next statement, and the error text still
  // needs the name.
  auto name = command.name;
  if (!commands_.emplace(name, std::move(command)).second)
    throw std::logic_error("command registered twice: " + name);
}

// The pointer leads into the map and stays valid when more commands are added.
const Command* CommandRegistry::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

// The names come out sorted, since they follow the order of the map's keys.
std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, c] : commands_) out.push_back(name);
  return out;
}

}  // namespace mw
