#pragma once
// A command is what the UI may ask of the core: a name, the arguments it takes, who may call it,
// and a handler. Every call passes the argument check and the access check before the handler
// runs, so a hidden button is never the only guard.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mw {

using json = nlohmann::json;

class Context;

enum class ArgType { Text, Integer, Unsigned, Number, Boolean, Object, List, Any };

struct Param {
  std::string name;
  ArgType type;
  bool required = true;
};

// Who may call a command.
struct Access {
  enum class Level {
    Anyone,    // works before anybody signs in and while the data is locked
    SignedIn,  // a session is open (any role, or one of `roles` when given)
    Unlocked,  // a session is open and the client data is unlocked
  };
  Level level = Level::Anyone;
  std::vector<std::string> roles;  // empty: every role

  static Access anyone() { return {}; }
  static Access signedIn(std::vector<std::string> roles = {}) { return {Level::SignedIn, std::move(roles)}; }
  static Access unlocked(std::vector<std::string> roles = {}) { return {Level::Unlocked, std::move(roles)}; }
};

// What came back from one call. A failed call carries an error text; it never throws.
struct Outcome {
  bool ok = true;
  json value;
  std::string error;

  static Outcome success(json v) { return {true, std::move(v), {}}; }
  static Outcome failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

using Handler = std::function<json(const json& args, Context& ctx)>;

struct Command {
  std::string name;
  std::vector<Param> params;
  Access access;
  Handler handler;
};

// An error text naming the first argument that is missing or of the wrong type, or nothing.
std::optional<std::string> checkArguments(const std::vector<Param>& params, const json& args);

// Asked before every command that needs a session: an error text when the open session may no
// longer act (it timed out), else nothing.
using SessionCheck = std::function<std::optional<std::string>(Context&)>;

class CommandRegistry {
 public:
  // Registering the same name twice is a programming error.
  void add(Command command);
  const Command* find(const std::string& name) const;
  std::vector<std::string> names() const;

  // Runs on the command thread when the Core starts, before any command, in the order added.
  void addStartStep(std::function<void(Context&)> step) { startSteps_.push_back(std::move(step)); }
  const std::vector<std::function<void(Context&)>>& startSteps() const { return startSteps_; }
  // Runs on the command thread once a minute, between commands.
  void addMinuteStep(std::function<void(Context&)> step) { minuteSteps_.push_back(std::move(step)); }
  const std::vector<std::function<void(Context&)>>& minuteSteps() const { return minuteSteps_; }

  // Set once, by the subsystem that owns sessions.
  void setSessionCheck(SessionCheck check) { sessionCheck_ = std::move(check); }
  const SessionCheck& sessionCheck() const { return sessionCheck_; }

 private:
  std::map<std::string, Command> commands_;
  SessionCheck sessionCheck_;
  std::vector<std::function<void(Context&)>> startSteps_;
  std::vector<std::function<void(Context&)>> minuteSteps_;
};

}  // namespace mw
