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

// A text argument is a form's field unless its command says it carries a picture, a recording
// or a file: anything longer is refused before the handler runs (a 60 MB "password" once held
// the command thread for 18 s).
inline constexpr size_t kTextArgMax = 64 * 1024;
inline constexpr size_t kMediaTextMax = size_t(64) << 20;

struct Param {
  std::string name;
  ArgType type;
  bool required = true;
  size_t maxBytes = kTextArgMax;  // for a text
};

// The kinds of record a command can name by id, and what it may do with the one it names.
enum class RecordKind {
  Client,         // a child or adult client (element of `children`)
  Professional,   // element of `professionals`
  FamilyAccount,  // a parent or guardian account
  CoverageGrant,  // element of `temporaryAccess`
  Workspace,      // element of `organizations`
  Media,          // a value of the media store (a picture or recording)
};
enum class Right {
  See,         // look at it
  WorkWith,    // clinical work on it: a clinic administrator who is not the client's clinician only sees
  Edit,        // change it
  Delete,      // remove it for good
  Administer,  // an administrator's act on a record of a workspace they administer
  InWorkspace, // it belongs to the active workspace; the command's roles and conditions say who
};
const char* recordKindName(RecordKind kind);
const char* rightName(Right right);

// A record parameter: the argument `param` holds the id of a `kind` record on which the caller
// needs `right`. Checked before the handler runs when the argument is given.
struct RecordRule {
  std::string param;
  RecordKind kind;
  Right right;
  bool onceSignedIn = false;  // applies only while someone is signed in (see Access::onceSignedIn)
};

// A condition of a command that is not about a record ("an administrator or the workspace's
// backup delegator"), with the words that refuse it.
struct Condition {
  std::string name;
  std::function<bool(Context&)> holds;
  std::string refusal;
};

// Who may call a command. There is no default: every command and host operation says.
class Access {
 public:
  enum class Level {
    Anyone,    // works before anybody signs in and while the data is locked
    SignedIn,  // a session is open (any role, or one of `roles` when given)
    Unlocked,  // a session is open and the client data is unlocked
  };
  Level level;
  std::vector<std::string> roles;  // empty: every role
  std::vector<RecordRule> records;
  std::vector<Condition> conditions;

  static Access anyone() { return Access(Level::Anyone, {}); }
  static Access signedIn(std::vector<std::string> roles = {}) { return Access(Level::SignedIn, std::move(roles)); }
  static Access unlocked(std::vector<std::string> roles = {}) { return Access(Level::Unlocked, std::move(roles)); }

  // Access::unlocked().on("id", RecordKind::Client, Right::Edit)
  Access on(std::string param, RecordKind kind, Right right) const;
  // The same, for a command that also works with nobody signed in (the first account, a
  // sign-up): then the handler's own rules decide, and the argument's record is not handed over.
  Access onceSignedIn(std::string param, RecordKind kind, Right right) const;
  Access when(Condition condition) const;

 private:
  Access(Level level, std::vector<std::string> roles) : level(level), roles(std::move(roles)) {}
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

// Looks up the `kind` record with this id for the signed-in person and applies `right`: the
// record, or the refusal in the person's words. Registered once per kind by the floor that owns
// the records; a command naming a kind nobody registered is refused.
struct RecordCheck {
  std::optional<json> record;
  std::string refusal;
  static RecordCheck allowed(json record) { return {std::move(record), {}}; }
  static RecordCheck refused(std::string words) { return {std::nullopt, std::move(words)}; }
};
using RecordResolver = std::function<RecordCheck(Context& ctx, const std::string& id, Right right)>;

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
  // Set once per kind, by the floor that owns those records.
  void setRecordResolver(RecordKind kind, RecordResolver resolver);

  // Applies a command's access to the signed-in person: the refusal, or nothing. The records
  // the access names are handed to `ctx` for the handler (Context::record).
  std::optional<std::string> admit(const Access& access, const json& args, Context& ctx) const;

 private:
  std::map<std::string, Command> commands_;
  SessionCheck sessionCheck_;
  std::map<RecordKind, RecordResolver> resolvers_;
  std::vector<std::function<void(Context&)>> startSteps_;
  std::vector<std::function<void(Context&)>> minuteSteps_;
};

}  // namespace mw
