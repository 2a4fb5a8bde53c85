#pragma once
// Biometric confirmation and the system's key store, as the host offers them to the UI: whether
// the computer can confirm a person by fingerprint or face, a confirmation of presence, and a
// secret kept by the system under a name (the password behind biometric sign-in, "pw_" + the
// account id). The secret never touches the program's own files.
//
// One implementation per platform behind this interface. This Linux build has no such layer:
// it reports "unavailable", refuses every other operation with one text, and the UI then
// offers nothing biometric; the PIN and the password work as always.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "command/command.hpp"
#include "util/result.hpp"

namespace mw::host {

// The service name the system's key store files the secrets under.
inline constexpr const char* kBiometricService = "org.merrowind.desktop";
inline constexpr const char* kBiometricUnavailable = "Biometric confirmation is not available on this computer.";

struct BiometricAvailability {
  bool available = false;
  std::string method;  // the name people know it by ("fingerprint / face" …); empty when unavailable
  std::string error;   // why not, when unavailable
};

struct PresenceRequest {
  std::string reason, title, subtitle, cancelTitle;
  bool allowDevicePassword = false;
};

class Biometrics {
 public:
  virtual ~Biometrics() = default;
  virtual BiometricAvailability availability() = 0;
  // `done` gets true when confirmed, false when the person cancelled, or a failure.
  virtual void confirmPresence(const PresenceRequest& request, std::function<void(Outcome)> done) = 0;
  virtual Status storeSecret(const std::string& name, const std::string& value) = 0;
  // Asks for presence first; `done` gets the secret, null when there is none, or a failure.
  virtual void readSecret(const std::string& name, const PresenceRequest& request, std::function<void(Outcome)> done) = 0;
  virtual Status removeSecret(const std::string& name) = 0;
};

// This platform's layer.
std::unique_ptr<Biometrics> platformBiometrics();

// A secret's name: 1 to 64 letters, digits, "_" or "-".
bool validSecretName(const std::string& name);

}  // namespace mw::host
