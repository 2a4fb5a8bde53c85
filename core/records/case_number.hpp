#pragma once
// Case numbers: the year, "-" and a 4-digit serial ("2026-0007"), unique within a workspace and
// year; "TEMP-0001" while no workspace exists at all.
#include <optional>
#include <string>

namespace mw {

class Context;

// The next case number for the signed-in person's workspace (else the first workspace); the
// workspace's `nextCaseNumber` moves past it. Nothing when the counter could not be saved.
std::optional<std::string> nextCaseNumber(Context& ctx);

}  // namespace mw
