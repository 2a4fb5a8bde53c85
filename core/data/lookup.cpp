/*
 * Finds records by id in JSON lists and sorts workspaces into kinds by their id and name, treating
 * members of the wrong type as absent.
 */
#include "data/lookup.hpp"

#include <algorithm>
#include <string>

namespace mw {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::string text(const json& record, const char* member) {
  auto it = record.find(member);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

const json* findById(const json& list, std::string_view id) {
  if (!list.is_array() || id.empty()) return nullptr;
  // The first match wins. The pointer goes into `list` itself, so adding or removing elements can
  // invalidate it.
  for (const auto& r : list)
    if (r.is_object() && r.contains("id") && r["id"].is_string() && r["id"].get<std::string_view>() == id) return &r;
  return nullptr;
}

json* findById(json& list, std::string_view id) {
  return const_cast<json*>(findById(static_cast<const json&>(list), id));
}

WorkspaceKind workspaceKind(const json& org) {
  const std::string id = text(org, "id");
  const std::string name = lower(text(org, "name"));
  // The order of the tests decides: "org_self_solo" is FamilyHome because its prefix is tested
  // before "solo". The name is lowered but the id is not, so the id tests are case-sensitive.
  if (id.rfind("org_clinic_", 0) == 0 || name.find("corporation") != std::string::npos) return WorkspaceKind::Clinic;
  if (id.rfind("org_self_", 0) == 0) return WorkspaceKind::FamilyHome;
  if (id.find("private") != std::string::npos || id.find("solo") != std::string::npos ||
      name.find("practice") != std::string::npos)
    return WorkspaceKind::PrivatePractice;
  if (id.find("teacher") != std::string::npos || name.find("classroom") != std::string::npos)
    return WorkspaceKind::Classroom;
  return WorkspaceKind::Other;
}

}  // namespace mw
