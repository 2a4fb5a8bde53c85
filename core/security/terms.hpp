#pragma once
// The terms of use every administrator and professional accepts. Changing kTermsVersion asks
// each of them again at their next sign-in; teachers and family accounts are not asked.
#include <string_view>

#include "command/command.hpp"

namespace mw {

inline constexpr std::string_view kTermsVersion = "2026-12-20 · first edition";
extern const std::string_view kTermsText;

// Whether this account must accept the current terms before working.
bool needsTerms(const json& user);

}  // namespace mw
