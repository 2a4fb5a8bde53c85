#pragma once
// The bridge: every call from the UI arrives here as invoke(name, args). Host operations of the
// permission table are answered by the host; every other name goes to the core's command thread.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/core.hpp"
#include "biometrics.hpp"
#include "permissions.hpp"

namespace mw::host {

using Reply = std::function<void(Outcome)>;

// How the UI is shown: the desktop window or a browser tab (serve mode).
class Shell {
 public:
  virtual ~Shell() = default;
  virtual std::string mode() const = 0;  // "desktop" or "browser"
  // A save dialog with one filter (none when `extension` is empty). `done` gets the picked path,
  // nothing on cancel, or an error when this shell has no dialog.
  virtual void saveDialog(const std::string& suggestedName, const std::string& filterName,
                          const std::string& extension,
                          std::function<void(std::optional<std::string> path, std::optional<std::string> error)> done) = 0;
  virtual Status openUrl(const std::string& url) = 0;
  // While held, closing the window sends `close-requested` to the UI instead of closing.
  virtual Status holdClose(bool hold) = 0;
  virtual Status destroyWindow() = 0;
  // Delivers an event to the page(s).
  virtual void emit(const std::string& name, const json& payload) = 0;
};

// A host operation states who may call it, as every command does: the core applies it to
// whoever is signed in before the operation runs.
struct HostOp {
  std::vector<Param> params;
  Access access;
  std::function<void(const json& args, Reply reply)> run;
};

// Writing files and the clinic network are a signed-in staff member's.
inline Access staffOnly() { return Access::signedIn({"admin", "professional", "teacher"}); }

class Bridge {
 public:
  Bridge(Core& core, Shell& shell, HostSettings settings);

  // `reply` may run on any thread; shells move it to where the page lives.
  void invoke(const std::string& name, json args, Reply reply);
  // The text of one call as the page sent it (see bridge_request.hpp); false when it was
  // refused before reaching a command (`reply` then has the reason).
  bool invokeText(std::string_view body, Reply reply);
  // Lets another part of the host (the clinic network) answer names of its own.
  void addOperation(const std::string& name, HostOp op);
  const std::map<std::string, HostOp>& operations() const { return ops_; }
  // Called once the UI has said it is ready.
  void setReadyCallback(std::function<void()> cb) { onReady_ = std::move(cb); }

 private:
  void registerHostOperations();
  void registerBiometricOperations();

  Core& core_;
  Shell& shell_;
  HostSettings settings_;
  WriteScope scope_;
  std::map<std::string, HostOp> ops_;
  std::function<void()> onReady_;
  std::unique_ptr<Biometrics> biometrics_ = platformBiometrics();
};

}  // namespace mw::host
