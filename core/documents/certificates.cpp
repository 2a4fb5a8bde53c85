/*
 * Builds the values shown on a certificate, filling empty ones with defaults. The manual and the
 * automatic path both end in certificateValues, but the automatic one first asks for a permit when
 * the stage is an ear-training one.
 */
#include "documents/certificates.hpp"

#include "command/context.hpp"
#include "records/clients.hpp"

namespace mw {

namespace {

std::string orDefault(std::string_view value, const char* fallback) {
  return value.empty() ? std::string(fallback) : std::string(value);
}

bool isEarTrainingStage(std::string_view stage) { return stage.rfind("EAR TRAINING PHASE", 0) == 0; }

}  // namespace

json certificateValues(std::string_view childName, std::string_view stageName, std::string_view clinicianName) {
  return {{"childName", orDefault(childName, "Valued Client")},
          {"stageName", orDefault(stageName, "THERAPY STAGE")},
          {"clinicianName", orDefault(clinicianName, "Clinician")}};
}

json manualCertificate(Context& ctx, const json& client, std::string_view stage) {
  return certificateValues(displayName(client), stage, ctx.session().name);
}

std::optional<json> automaticCertificate(Context& ctx, const json& client, std::string_view stage,
                                         EarCertificatePermit* permit) {
  // The && stops early, so another stage leaves the permit unspent; an ear-training stage without
  // a permit, or with a used one, gets nothing.
  if (isEarTrainingStage(stage) && !(permit && permit->take())) return std::nullopt;
  return certificateValues(displayName(client), stage, ctx.session().name);
}

}  // namespace mw
