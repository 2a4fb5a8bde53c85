#include "security/audit_commands.hpp"

#include <algorithm>
#include <set>

#include "command/context.hpp"
#include "security/audit_actions.hpp"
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

// What a screen may write itself: what only the screen sees happen — a view action of the
// table, or a report printed or copied, a story recording saved, the audit log exported —
// about a client the person may see. Every other entry is written by the core where it happens.
bool screenMayLog(const std::string& code) {
  static const std::set<std::string> kScreenActs = {"view_audit_export", "print_report", "copy_report",
                                                    "download_story_recording"};
  if (kScreenActs.count(code)) return true;
  const auto codes = auditActionCodes();
  return std::find(codes.begin(), codes.end(), code) != codes.end() && auditActionMeta(code).category == "view";
}

// Details longer than this are cut (on a character boundary): the log is never deleted.
constexpr size_t kMaxScreenDetails = 500;

std::string bounded(std::string text) {
  if (text.size() <= kMaxScreenDetails) return text;
  size_t end = kMaxScreenDetails;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "…";
}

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

  // What happens only in the UI (a recording played, a screen opened) is written for the
  // signed-in person; who it was comes from the session, and the client's name from its record,
  // never from the call.
  reg.add({"logAction",
           {{"action", ArgType::Text},
            {"target", ArgType::Text, false},
            {"targetId", ArgType::Text, false},
            {"targetName", ArgType::Text, false},
            {"details", ArgType::Text, false}},
           Access::unlocked().on("targetId", RecordKind::Client, Right::See),
           [](const json& a, Context& ctx) {
             auto get = [&](const char* k) { return a.contains(k) ? a[k].get<std::string>() : std::string(); };
             const std::string action = get("action");
             if (!screenMayLog(action)) return json{{"ok", false}, {"message", kScreenActionRefused}};
             if (action == "view_audit_export" && !isAdmin(ctx)) return kAdminsOnly;
             std::string target = get("target"), targetName;
             if (const json* client = ctx.record("targetId")) {
               target = "child";
               targetName = client->value("name", "");
             }
             Status s = logAction(ctx, action, target, get("targetId"), targetName, bounded(get("details")));
             return s ? json{{"ok", true}} : json{{"ok", false}, {"message", s.message}};
           }});
}

}  // namespace mw
