#pragma once
// Lookups in the therapy document that every floor above needs.
#include <string_view>

#include "command/command.hpp"

namespace mw {

// The element of `list` whose `id` is `id`, or nullptr.
const json* findById(const json& list, std::string_view id);
json* findById(json& list, std::string_view id);

enum class WorkspaceKind { Clinic, PrivatePractice, Classroom, FamilyHome, Other };

// Recognised by the id prefix and the name, as the set-up names them.
WorkspaceKind workspaceKind(const json& org);

}  // namespace mw
