#pragma once
// Certificate values: the client's name, the stage and the clinician (the date awarded is the
// day the sheet is shown, in the viewer's own format). Nothing about a certificate is stored.
//
// The ear-training certificate is special: an automatic request for it is honoured only when it
// comes from the end of ear training or from the step lock, and then once per request; the
// manual chooser offers it like any other completed stage.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace mw {

using json = nlohmann::json;
class Context;

// {childName, stageName, clinicianName} with their defaults ("Valued Client", "THERAPY STAGE",
// "Clinician").
json certificateValues(std::string_view childName, std::string_view stageName, std::string_view clinicianName);

// For a stage chosen by hand (already checked against the completed stages): the client's
// preferred name and the signed-in account's name.
json manualCertificate(Context& ctx, const json& client, std::string_view stage);

// One completion of ear training or one step lock: it may show the ear-training certificate
// once. Other automatic requests carry none.
class EarCertificatePermit {
 public:
  bool take() { return std::exchange(available_, false); }

 private:
  bool available_ = true;
};

// What an automatic request (a mastered stage in the runner, a passed step, approved stories)
// shows, or nothing when the request is one to ignore.
std::optional<json> automaticCertificate(Context& ctx, const json& client, std::string_view stage,
                                         EarCertificatePermit* permit = nullptr);

}  // namespace mw
