/*
 * Checks a typed confirmation against a fixed capital word once surrounding white space is gone.
 */
#include "therapy/typed_words.hpp"

#include "util/text.hpp"

namespace mw {
namespace {

// Only the typed side is upper-cased, so `word` must be given in capitals.
bool sameWordAnyCase(std::string_view typed, std::string_view word) { return asciiUpper(trimmed(typed)) == word; }

}  // namespace

bool typedStepUnlock(std::string_view typed) { return sameWordAnyCase(typed, "UNLOCK"); }
bool typedAssessmentUnlock(std::string_view typed) { return trimmed(typed) == "UNLOCK"; }
bool typedDelete(std::string_view typed) { return sameWordAnyCase(typed, "DELETE"); }
bool typedSkip(std::string_view typed) { return sameWordAnyCase(typed, "SKIP"); }

}  // namespace mw
