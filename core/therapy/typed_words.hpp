#pragma once
// The words a person types to confirm what cannot be taken back. The core checks them, so a
// slip in a screen can never skip one.
//   UNLOCK to reopen a passed step     trimmed, any case ("unlock " is accepted)
//   UNLOCK to edit assessment data     trimmed, exactly in capitals ("unlock" is refused)
//   DELETE to delete anything          trimmed, any case
//   SKIP for a therapist's override    trimmed, any case
#include <string_view>

namespace mw {

bool typedStepUnlock(std::string_view typed);
bool typedAssessmentUnlock(std::string_view typed);
bool typedDelete(std::string_view typed);
bool typedSkip(std::string_view typed);

}  // namespace mw
