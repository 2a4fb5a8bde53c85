#include "security/audit_commands.hpp"

#include "command/context.hpp"
#include "security/audit.hpp"
#include "security/audit_view.hpp"

namespace mw {
namespace {

const std::vector<Param> kFilterParams = {
    {"search", ArgType::Text, false},   {"clientId", ArgType::Text, false}, {"userId", ArgType::Text, false},
    {"category", ArgType::Text, false}, {"from", ArgType::Text, false},     {"to", ArgType::Text, false},
};

AuditFilter filterFrom(const json& a) {
  auto get = [&](const char* k) { return a.contains(k) && a[k].is_string() ? a[k].get<std::string>() : std::string(); };
  return {get("search"), get("clientId"), get("userId"), get("category"), get("from"), get("to")};
}

const json kAdminsOnly = {{"ok", false}, {"message", "Only administrators can view the audit log."}};

bool isAdmin(Context& ctx) { return ctx.session().role == "admin"; }

}  // namespace

void registerAuditCommands(CommandRegistry& reg) {
  auto viewParams = kFilterParams;
  viewParams.push_back({"limit", ArgType::Unsigned, false});
  reg.add({"auditLogView", viewParams, Access::unlocked(), [](const json& a, Context& ctx) {
             if (!isAdmin(ctx)) return kAdminsOnly;
             const size_t limit = a.contains("limit") ? a["limit"].get<size_t>() : kAuditPageRows;
             json view = auditLogView(ctx, filterFrom(a), limit);
             view["ok"] = true;
             return view;
           }});

  reg.add({"exportAuditLog", kFilterParams, Access::unlocked(), [](const json& a, Context& ctx) {
             if (!isAdmin(ctx)) return kAdminsOnly;
             json file = auditLogCsv(ctx, filterFrom(a));
             file["ok"] = true;
             return file;
           }});

  // What happens only in the UI (a recording played, a report printed, a file saved) is
  // written for the signed-in person; who it was comes from the session, never from the call.
  reg.add({"logAction",
           {{"action", ArgType::Text},
            {"target", ArgType::Text, false},
            {"targetId", ArgType::Text, false},
            {"targetName", ArgType::Text, false},
            {"details", ArgType::Text, false}},
           Access::signedIn(),
           [](const json& a, Context& ctx) {
             auto get = [&](const char* k) { return a.contains(k) ? a[k].get<std::string>() : std::string(); };
             Status s =
                 logAction(ctx, get("action"), get("target"), get("targetId"), get("targetName"), get("details"));
             return s ? json{{"ok", true}} : json{{"ok", false}, {"message", s.message}};
           }});
}

}  // namespace mw
