/*
 * Supplies a biometrics layer that keeps no state and refuses every operation, so callers need no
 * special case for a missing one.
 */
#include "biometrics.hpp"

#include <algorithm>

namespace mw::host {
namespace {

// Linux: no fingerprint or face layer the program may rely on.
class UnavailableBiometrics final : public Biometrics {
 public:
  BiometricAvailability availability() override { return {false, "", "unavailable"}; }
  void confirmPresence(const PresenceRequest&, std::function<void(Outcome)> done) override {
    // `done` runs before this method returns, so a caller must be ready for its answer at once.
    done(Outcome::failure(kBiometricUnavailable));
  }
  Status storeSecret(const std::string&, const std::string&) override { return Status::failure(kBiometricUnavailable); }
  void readSecret(const std::string&, const PresenceRequest&, std::function<void(Outcome)> done) override {
    done(Outcome::failure(kBiometricUnavailable));
  }
  Status removeSecret(const std::string&) override { return Status::failure(kBiometricUnavailable); }
};

}  // namespace

std::unique_ptr<Biometrics> platformBiometrics() { return std::make_unique<UnavailableBiometrics>(); }

// all_of is true for an empty range, hence the separate empty test. The unsigned char parameter
// keeps bytes of 0x80 and above valid for isalnum.
bool validSecretName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

}  // namespace mw::host
