#pragma once
// What each audit action code means to a person reading the log: a plain-language label, a
// category and the kind of personal information involved.
#include <string>
#include <string_view>
#include <vector>

namespace mw {

struct AuditActionMeta {
  std::string label;
  std::string category;  // access, view, clinical, record, schedule, report, team, library, system
  std::string infoType;
};

// Codes outside the table get a label made from the code ("step_unlocked_family" → "Step
// unlocked family"), the category view when the code begins with view, open or play, else
// system, and the information kind "—".
AuditActionMeta auditActionMeta(std::string_view code);

struct AuditCategory {
  std::string key;
  std::string label;
};
// In the order the filter lists them.
const std::vector<AuditCategory>& auditCategories();
std::string auditCategoryLabel(std::string_view key);

// Every code of the table, for tests and the filter.
std::vector<std::string> auditActionCodes();

}  // namespace mw
