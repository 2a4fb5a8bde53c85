/*
 * Routes named calls from the page to a handler. Text calls are parsed by invokeText and passed to
 * invoke, which looks the name up in one table; a name found there is checked, admitted and run in
 * place, and any other name goes to the core. The constructor fills that table with the host's own
 * operations and the clinic ones, and forwards the core's events to the shell. Handlers capture
 * the bridge itself and share its shell, settings, write scope and biometrics, so the bridge has
 * to outlive any callback they leave behind. Answers travel through the reply function, which
 * handlers may call after invoke has returned.
 */
#include "bridge.hpp"

#include <atomic>

#include "app/app_commands.hpp"
#include "bridge_request.hpp"
#include "clinic_net.hpp"
#include "util/base64.hpp"
#include "util/log.hpp"

namespace mw::host {

// `settings` is moved from here, so `scope_` has to read the member `settings_`. That works
// because members are built in declaration order and `settings_` is declared before `scope_`;
// swapping them in the header would read an unbuilt object.
Bridge::Bridge(Core& core, Shell& shell, HostSettings settings)
    : core_(core), shell_(shell), settings_(std::move(settings)), scope_(settings_.documentsDir) {
  // The clinic commands are added second, so on an equal name theirs would replace the host's (see
  // addOperation).
  registerHostOperations();
  clinic::registerClinicCommands(*this, shell_);
  // The sink keeps a pointer to this bridge, so the core must not emit events once the bridge is
  // gone.
  core_.setEventSink([this](const std::string& name, const json& payload) { shell_.emit(name, payload); });
}

// False means the text could not be turned into a call. Once invoke has been reached the result is
// true, even if invoke then refuses the arguments or the caller; that outcome travels through
// `reply` alone.
bool Bridge::invokeText(std::string_view body, Reply reply) {
  auto call = readBridgeCall(body);
  if (auto* refused = std::get_if<std::string>(&call)) {
    reply(Outcome::failure(std::move(*refused)));
    return false;
  }
  auto& [name, args] = std::get<BridgeCall>(call);
  invoke(name, std::move(args), std::move(reply));
  return true;
}

// A second registration under the same name replaces the first without notice. Nothing locks the
// table, so registration has to be finished before calls can arrive on other threads.
void Bridge::addOperation(const std::string& name, HostOp op) { ops_.insert_or_assign(name, std::move(op)); }

void Bridge::invoke(const std::string& name, json args, Reply reply) {
  // Names missing from the table go to the core with their arguments untouched: the null handling,
  // argument check and admission below apply to host operations alone.
  auto it = ops_.find(name);
  if (it == ops_.end()) {
    core_.submit(name, std::move(args), std::move(reply));
    return;
  }
  // The page may send `"args": null`, which readBridgeCall passes on as it is; here it counts as
  // no arguments. A list or a bare number is refused on the next line.
  if (args.is_null()) args = json::object();
  if (!args.is_object()) return reply(Outcome::failure("the arguments must be a record"));
  // As in the core: a member set to null is a member not given.
  for (auto m = args.begin(); m != args.end();) m = m->is_null() ? args.erase(m) : std::next(m);
  // This runs after the nulls are dropped, so a required member sent as null is treated as
  // missing. It must stay ahead of `run`: handlers index the const record directly, as in
  // `a["defaultPath"]`, and the JSON library leaves a missing key there undefined.
  if (auto problem = checkArguments(it->second.params, args)) {
    reply(Outcome::failure(*problem));
    return;
  }
  // Admission comes after the argument check, so a malformed call gets the argument error whoever
  // is signed in. Operations open to anyone skip the core here.
  if (it->second.access.level != Access::Level::Anyone)
    if (auto refusal = core_.admit(it->second.access)) {
      reply(Outcome::failure(*refusal));
      return;
    }
  // An operation that throws answers as a failed command does; the why goes only to the log.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Handlers may copy this reply and call it from other threads, so the flag is atomic and shared
  // by the copies. The first answer wins: if an operation replies and then throws, the failure
  // sent from the catch block is dropped.
  Reply once = [answered, reply = std::move(reply)](Outcome o) {
    if (!answered->exchange(true)) reply(std::move(o));
  };
  // This covers exceptions thrown while `run` is on the stack. A callback that `run` hands to
  // someone else, such as the save dialog's, runs outside this block if it is called later.
  try {
    it->second.run(args, once);
  } catch (const std::exception& e) {
    logLine("host", "operation " + name + " failed: " + e.what());
    once(Outcome::failure(somethingWentWrong(name)));
  }
}

void Bridge::registerHostOperations() {
  // Turns a Status into the page's answer. Success carries null because these operations have
  // nothing to return.
  auto status = [](const Status& s) { return s ? Outcome::success(nullptr) : Outcome::failure(s.message); };

  addOperation("app.version", {{}, Access::anyone(), [](const json&, Reply r) { r(Outcome::success(kVersion)); }});
  addOperation("app.ready", {{}, Access::anyone(), [this](const json&, Reply r) {
                               logLine("host", "UI ready");
                               // The callback runs on each `app.ready` call, before the page gets
                               // its answer, and is skipped when none was set.
                               if (onReady_) onReady_();
                               r(Outcome::success(nullptr));
                             }});
  addOperation("paths.documentDir", {{}, Access::anyone(), [this](const json&, Reply r) {
                                       r(Outcome::success(scope_.documents().string()));
                                     }});

  // Answers with the picked path, with null when the person cancels, or with an error. The
  // callback holds its own copy of the reply because the dialog may finish after this handler has
  // returned.
  addOperation("dialog.save", {{{"defaultPath", ArgType::Text},
                                {"filterName", ArgType::Text, false},
                                {"extension", ArgType::Text, false}},
                               Access::anyone(),
                               [this](const json& a, Reply r) {
                                 shell_.saveDialog(
                                     a["defaultPath"], a.value("filterName", ""), a.value("extension", ""),
                                     [this, r](std::optional<std::string> path, std::optional<std::string> error) {
                                       if (error) return r(Outcome::failure(*error));
                                       if (!path) return r(Outcome::success(nullptr));
                                       // The path is recorded before the page learns it, so a
                                       // `fs.writeFile` sent right after the answer already finds
                                       // it in the scope.
                                       scope_.allowPicked(*path);
                                       r(Outcome::success(*path));
                                     });
                               }});

  addOperation("fs.writeFile", {{{"path", ArgType::Text}, {"data", ArgType::Text, true, kMediaTextMax}},
                                staffOnly(),
                                [this, status](const json& a, Reply r) {
                                  // Decoding comes first, so bad Base64 is refused before any file
                                  // is touched. The write then goes through `scope_`, the same
                                  // object the save dialog adds picked paths to.
                                  auto bytes = base64Decode(a["data"].get<std::string>());
                                  if (!bytes) return r(Outcome::failure("argument `data` must be standard Base64"));
                                  r(status(writeWholeFile(scope_, a["path"].get<std::string>(), *bytes)));
                                }});

  addOperation("opener.openUrl", {{{"url", ArgType::Text}}, Access::anyone(), [this, status](const json& a, Reply r) {
                                    const std::string url = a["url"];
                                    // The address is tested against the host settings before the
                                    // shell sees it, and a refused one is repeated in the error
                                    // text.
                                    if (!urlAllowed(settings_, url))
                                      return r(Outcome::failure("This address may not be opened: " + url));
                                    r(status(shell_.openUrl(url)));
                                  }});

  addOperation("window.holdClose", {{{"hold", ArgType::Boolean}}, Access::anyone(), [this, status](const json& a, Reply r) {
                                      r(status(shell_.holdClose(a["hold"].get<bool>())));
                                    }});
  addOperation("window.destroy", {{}, Access::anyone(), [this, status](const json&, Reply r) { r(status(shell_.destroyWindow())); }});

  registerBiometricOperations();
}

// The sign-in panel and the PIN screen use these before (or without) a session: anyone.
void Bridge::registerBiometricOperations() {
  const ArgType T = ArgType::Text;
  // Left-out texts become empty strings and a left-out `allowDevicePassword` becomes false, so the
  // device password is accepted only when the page asks for it.
  auto presence = [](const json& a) {
    return PresenceRequest{a.value("reason", ""), a.value("title", ""), a.value("subtitle", ""),
                           a.value("cancelTitle", ""), a.value("allowDevicePassword", false)};
  };
  auto status = [](const Status& s) { return s ? Outcome::success(nullptr) : Outcome::failure(s.message); };
  // Gives nothing when the name fails validSecretName, so the three secret operations refuse it
  // before calling the biometrics object.
  auto named = [](const json& a) -> std::optional<std::string> {
    const std::string name = a["name"];
    return validSecretName(name) ? std::optional(name) : std::nullopt;
  };
  // Shared by `biometric.authenticate` and `biometric.getData`; `reason` is the one required
  // member. It must match what `presence` reads.
  const std::vector<Param> presenceParams = {{"reason", T},
                                             {"title", T, false},
                                             {"subtitle", T, false},
                                             {"cancelTitle", T, false},
                                             {"allowDevicePassword", ArgType::Boolean, false}};

  addOperation("biometric.status", {{}, Access::anyone(), [this](const json&, Reply r) {
                                      const BiometricAvailability a = biometrics_->availability();
                                      json out = {{"isAvailable", a.available}};
                                      // `method` and `error` are left out when empty, so the page
                                      // has to test for them; `isAvailable` is always there.
                                      if (!a.method.empty()) out["method"] = a.method;
                                      if (!a.error.empty()) out["error"] = a.error;
                                      r(Outcome::success(out));
                                    }});
  addOperation("biometric.authenticate", {presenceParams, Access::anyone(), [this, presence](const json& a, Reply r) {
                                            // The reply is handed over whole, so the biometrics
                                            // object decides when the page is answered and with
                                            // what.
                                            biometrics_->confirmPresence(presence(a), std::move(r));
                                          }});
  addOperation("biometric.setData", {{{"name", T}, {"value", T}}, Access::anyone(), [this, named, status](const json& a, Reply r) {
                                       auto name = named(a);
                                       if (!name) return r(Outcome::failure("argument `name` is not a secret's name"));
                                       r(status(biometrics_->storeSecret(*name, a["value"])));
                                     }});
  // Reading a secret takes the prompt texts as well as the name, while storing and removing take
  // no prompt texts.
  std::vector<Param> readParams = presenceParams;
  readParams.insert(readParams.begin(), {"name", T});
  addOperation("biometric.getData", {readParams, Access::anyone(), [this, named, presence](const json& a, Reply r) {
                                       auto name = named(a);
                                       if (!name) return r(Outcome::failure("argument `name` is not a secret's name"));
                                       biometrics_->readSecret(*name, presence(a), std::move(r));
                                     }});
  addOperation("biometric.removeData", {{{"name", T}}, Access::anyone(), [this, named, status](const json& a, Reply r) {
                                          auto name = named(a);
                                          if (!name) return r(Outcome::failure("argument `name` is not a secret's name"));
                                          r(status(biometrics_->removeSecret(*name)));
                                        }});
}

}  // namespace mw::host
