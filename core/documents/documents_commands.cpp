/*
 * Answers the commands that show, print and export a client's reports and issue a certificate by
 * hand. The handlers start with resolveClient, which returns the client together with its session
 * records, or a refusal to send back. openReports and printReport merge the sessions and turn them
 * into log entries through logEntry, while executeSecurePDF builds a PDF and locks it with the
 * family's password. Rights are checked by the access given in registerDocumentsCommands, before a
 * handler runs, so the handlers rely on that registration.
 */
#include "documents/documents_commands.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "command/context.hpp"
#include "documents/certificates.hpp"
#include "documents/pdf_document.hpp"
#include "documents/report_pdf.hpp"
#include "documents/report_rules.hpp"
#include "records/clients.hpp"
#include "records/people.hpp"
#include "data/lookup.hpp"
#include "data/therapy_db.hpp"
#include "data/therapy_records.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "crypto/crypto.hpp"
#include "util/base64.hpp"
#include "util/clock.hpp"
#include "util/time_text.hpp"

namespace mw {

namespace {


// A missing member, a null and a value of another type all give "", so callers need one test for
// "nothing there".
std::string textOf(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Rounds to the nearest whole number, so 7.5 gives 8; a missing or non-numeric member gives 0.
int numberOf(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_number() ? static_cast<int>(std::lround(it->get<double>())) : 0;
}

// The unsigned char parameter matters: toupper is undefined for negative values, which the bytes
// of accented letters can be where char is signed.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The client the call names, when the signed-in person may see its reports.
// The client the call names, with its session records.
struct Resolved {
  // Keeps the assembled record alive for as long as the handler uses `client`, which points into
  // it.
  std::shared_ptr<const json> full;
  const json* client = nullptr;  // *full
  json refusal;
};

// The command's access checked the see right on `childId`: administrators see the clients of
// their workspace, professionals and teachers those they are assigned to or cover, parents and
// guardians their own linked child.
Resolved resolveClient(Context& ctx, const json&) {
  const json* client = ctx.record("childId");
  if (!client) return {nullptr, nullptr, reply(false, "This client no longer exists.")};
  // The record from the context lacks the session lists, so a fuller copy is built; if that finds
  // no client, the plain record is used.
  auto full = std::make_shared<const json>(clientWithSessions(ctx, textOf(*client, "id")).value_or(*client));
  return {full, full.get(), nullptr};
}

std::string today(Context& ctx) { return localDate(ctx.clock().nowMs()); }

// Turns one merged session into the entry the reports show. The `kind` is "baseline", "ear" or
// "session", and each kind returns with its own extra members, so a reader must look at `kind`
// before using them.
json logEntry(const MergedSession& m) {
  const json& s = *m.record;
  json e = {{"date", m.date}, {"score", m.score}, {"mastered", m.mastered()},
            {"clinician", textOf(s, "clinician").empty() ? "Clinician" : textOf(s, "clinician")},
            {"observations", textOf(s, "slpObservations")}, {"nextPlan", textOf(s, "nextSessionNotes")},
            {"audioId", textOf(s, "audioId")}};
  std::string sound = textOf(s, "sound");
  if (m.preTherapyBaseline()) {
    e["kind"] = "baseline";
    e["title"] = "🎯 Pre-Therapy Baseline — /" + sound + "/";
    json words = json::array();
    int correct = 0;
    for (const json& w : s.value("phaseAResults", json::array())) {
      bool ok = w.is_object() && textOf(w, "result") == "correct";
      // Adds 1 for true, so seven correct words out of ten give correct 7 and total 10. An entry
      // that is not an object counts as a wrong, unnamed word.
      correct += ok;
      words.push_back({{"word", w.is_object() ? textOf(w, "word") : ""}, {"correct", ok}});
    }
    e["phaseA"] = {{"correct", correct}, {"total", words.size()}, {"words", words}};
    std::string locked = textOf(s, "lockedStep");
    e["lockedStep"] = locked.empty() ? "N/A" : upper(locked);
    json steps = json::array();
    if (auto b = s.find("phaseBResults"); b != s.end() && b->is_object())
      for (const auto& [step, results] : b->items()) {
        int ok = 0, total = 0;
        if (results.is_array())
          for (const json& r : results) {
            ++total;
            // An auto-passed trial counts as correct: "correct", "auto-passed" and one other
            // result give 2 of 3.
            ok += r == "correct" || r == "auto-passed";
          }
        steps.push_back({{"step", upper(step)}, {"correct", ok}, {"total", total}});
      }
    e["phaseB"] = steps;
    return e;
  }
  // The session's own sound wins over the one in `target`, and the position is added to either:
  // "s" with position "initial" gives "s-initial".
  std::string target = sound;
  if (auto t = s.find("target"); t != s.end() && t->is_object()) {
    if (target.empty()) target = textOf(*t, "sound");
    if (!textOf(*t, "position").empty()) target += "-" + textOf(*t, "position");
  }
  if (m.ear) {
    e["kind"] = "ear";
    e["title"] = "EAR TRAINING — /" + target + "/";
    e["counts"] = "Indep: " + std::to_string(numberOf(s, "round2Score")) + " / 10 trials";
    int reached = numberOf(s, "roundReached");
    // Rounds 1 to 3 count as an early end. A missing round reads as 0 and gets no such note, and
    // neither does round 4.
    if (reached > 0 && reached < 4)
      e["endedEarly"] = "Session ended early at Round " + std::to_string(reached) + ". (Round 1 Score: " +
                        std::to_string(numberOf(s, "round1Score")) + "/10)";
    e["roundReached"] = reached;
    return e;
  }
  e["kind"] = "session";
  std::string level = textOf(s, "level");
  // The baseline flag wins over the level, and a session without a level is shown as WORD.
  std::string name = s.value("isBaseline", false) ? "Baseline" : level.empty() ? "WORD" : upper(level);
  e["title"] = name + " — /" + target + "/";
  e["levelName"] = name;
  e["counts"] = "Indep: " + std::to_string(numberOf(s, "independent")) + " / " + std::to_string(numberOf(s, "trials")) +
                " trials";
  if (!textOf(s, "storyTitle").empty())
    e["story"] = "📖 " + textOf(s, "storyTitle") + (s.value("storyMastered", false) ? " (Approved)" : "");
  return e;
}

// Cell kinds are sent as names through cellKindName, so the receiver does not depend on the order
// of the enum.
json gridJson(const StepGrid& g) {
  json rows = json::array();
  for (const GridRow& r : g.rows) {
    json cells = json::array();
    for (const GridCell& c : r.cells) cells.push_back({{"kind", cellKindName(c.kind)}, {"text", c.text}});
    rows.push_back({{"header", r.header}, {"label", r.label}, {"cells", cells}});
  }
  return {{"days", g.days}, {"columns", g.columns}, {"rows", rows}};
}

json inventoryJson(const json& client) {
  json rows = json::array();
  for (const InventoryRow& r : inventorySummary(client))
    rows.push_back({{"label", r.label}, {"initial", r.initial}, {"medial", r.medial}, {"final", r.final_}});
  return rows;
}

json clientHeader(const json& client) {
  return {{"name", displayName(client)},
          {"caseNumber", textOf(client, "caseNumber")},
          {"dob", textOf(client, "dob")}};
}

json openReports(const json& args, Context& ctx) {
  Resolved r = resolveClient(ctx, args);
  // A null client means `refusal` holds the finished answer; the other handlers make the same test
  // before they touch the client.
  if (!r.client) return r.refusal;
  const json& client = *r.client;
  const auto sessions = mergedSessions(client);
  const bool old = hasOldSyllablePractice(client);
  json out = {{"ok", true}, {"client", clientHeader(client)}, {"today", today(ctx)}};
  out["title"] = "Clinical Tracker — " + displayName(client);
  out["hasSessions"] = !sessions.empty();
  // This member tells whether a password exists without sending the password itself.
  out["hasReportPassword"] = !textOf(client, "parentReportPassword").empty();

  // `old` comes from the whole client record, so the rows do not depend on which sessions are
  // passed in.
  Tracker t = buildTracker(sessions, old);
  json rows = json::array();
  for (const TrackerRow& row : t.rows) {
    json cells = json::array();
    for (const TrackerCell& c : row.cells)
      cells.push_back({{"practiced", c.practiced}, {"mastered", c.mastered}, {"score", c.score}});
    rows.push_back({{"label", row.label}, {"cells", cells}});
  }
  out["tracker"] = {{"days", t.days}, {"rows", rows}};

  json logs = json::array();
  // Walks the sessions backwards, so the screen lists them in the opposite order to the printed
  // report.
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) logs.push_back(logEntry(*it));
  out["logs"] = logs;
  out["storiesAwaitingApproval"] = storiesAwaitingApproval(client);
  // The manual certificate is the clinicians' override.
  const bool staff = isAdmin(ctx.session()) || isProfessional(ctx.session());
  // Other accounts get an empty list rather than no member, so the answer has the same shape for
  // everyone.
  out["completedStages"] = staff ? json(completedStages(client)) : json::array();
  out["mayIssueCertificates"] = staff;
  return out;
}

json printReport(const json& args, Context& ctx) {
  Resolved r = resolveClient(ctx, args);
  if (!r.client) return r.refusal;
  const std::string type = args.value("type", std::string());
  // An unknown or missing type is refused before sessions are merged or a print is logged.
  if (type != "full" && type != "today" && type != "grid") return reply(false, "Choose which report to print.");
  const json& client = *r.client;
  std::vector<MergedSession> sessions = mergedSessions(client);
  if (type == "today") {
    // The day of a stored time is its first ten characters, so today is the UTC date too.
    const std::string day = isoTime(ctx.clock().nowMs()).substr(0, 10);
    // The sessions are cut down before the grid and logs are built, so both cover today alone. The
    // inventory below still comes from the whole client.
    std::erase_if(sessions, [&](const MergedSession& m) { return m.day != day; });
    if (sessions.empty()) return reply(false, "No sessions recorded today for this child.");
  }
  json out = {{"ok", true}, {"client", clientHeader(client)}, {"today", today(ctx)}, {"type", type}};
  out["title"] = "Clinical Report - " + displayName(client);
  out["inventory"] = inventoryJson(client);
  out["grid"] = gridJson(buildStepGrid(sessions, hasOldSyllablePractice(client)));
  json logs = json::array();
  // The grid-only report keeps `logs` as an empty array.
  if (type != "grid")
    for (const MergedSession& m : sessions) logs.push_back(logEntry(m));
  out["logs"] = logs;
  // Reached only when a report is returned; the refusals above leave no print line.
  logAction(ctx, "print_report", "child", textOf(client, "id"), displayName(client),
            "Printed Grid Report (" + type + ")");
  return out;
}

json executeSecurePDF(const json& args, Context& ctx) {
  Resolved r = resolveClient(ctx, args);
  if (!r.client) return r.refusal;
  const json& client = *r.client;
  const std::string password = textOf(client, "parentReportPassword");
  // The password is what locks the file, so without one there is no export. The `noPassword` flag
  // lets the caller tell this case from other failures.
  if (password.empty())
    return {{"ok", false},
            {"noPassword", true},
            {"title", "No Report Password Set"},
            {"message", "A digital PDF can only be exported when the family has provided a Report Password in the "
                        "client profile. Print a paper copy instead, or add the password to the profile."}};
  try {
    const std::string name = displayName(client);
    // Holds the unprotected report in memory; what leaves this function is the locked copy.
    std::string plain = buildReportPdf(client, name, today(ctx));
    // The owner password is never shown or kept: nobody can lift the print-only restriction.
    std::string error;
    auto locked = pdf::protectPdf(plain, password, crypto::hex(crypto::randomBytes(32)), &error);
    // protectPdf reports its failures through `error`, while buildReportPdf may throw; both end in
    // the same kind of message.
    if (!locked) return reply(false, "Failed to generate PDF: " + error);
    return {{"ok", true}, {"fileName", reportPdfFileName(name)}, {"data", base64Encode(*locked)}};
  } catch (const std::exception& e) {
    return reply(false, std::string("Failed to generate PDF: ") + e.what());
  }
}

// Logs the export as a step of its own, since executeSecurePDF only hands over the bytes and
// writes no log line. The caller is to send this once the file has been saved.
json secureReportSaved(const json& args, Context& ctx) {
  Resolved r = resolveClient(ctx, args);
  if (!r.client) return r.refusal;
  logAction(ctx, "export_secure_pdf", "child", textOf(*r.client, "id"), displayName(*r.client),
            "Exported encrypted PDF report");
  return {{"ok", true}};
}

json confirmManualCertUnlock(const json& args, Context& ctx) {
  Resolved r = resolveClient(ctx, args);
  if (!r.client) return r.refusal;
  const std::string stage = args.value("stage", std::string());
  if (stage.empty()) return reply(false, "Please select a completed stage from the list first.");
  auto stages = completedStages(*r.client);
  // The stage arrives from the caller, so it must match a completed stage exactly, letter case
  // included.
  if (std::find(stages.begin(), stages.end(), stage) == stages.end())
    return reply(false, "This stage is not among the client's completed stages.");
  const Session& s = ctx.session();
  // Asks for the signed-in person's own password again, not the report password. A session without
  // a user id is refused before any password is checked.
  if (!s.userId || !verifyPassword(ctx, std::string_view(*s.userId), args.value("password", std::string())))
    return reply(false, "Incorrect password. Authorization denied.");
  // Logged after the password is accepted and before the certificate is returned, so refused
  // attempts do not appear as issued.
  logAction(ctx, "manual_certificate", "child", textOf(*r.client, "id"), displayName(*r.client),
            "Issued a certificate by hand: " + stage);
  return {{"ok", true}, {"certificate", manualCertificate(ctx, *r.client, stage)}};
}

}  // namespace

void registerDocumentsCommands(CommandRegistry& reg) {
  // Parents and guardians may read reports; the shorter staff list below guards the manual
  // certificate.
  const std::vector<std::string> readers = {"admin", "professional", "teacher", "parent", "guardian"};
  const std::vector<std::string> staff = {"admin", "professional", "teacher"};
  const Param child{"childId", ArgType::Text};
  // The `on` part ties the see right to the client named by `childId`. resolveClient makes no
  // check of its own, so a new command here needs the same part.
  reg.add({"openReports", {child}, Access::unlocked(readers).on("childId", RecordKind::Client, Right::See), openReports});
  reg.add({"printReport", {child, {"type", ArgType::Text}}, Access::unlocked(readers).on("childId", RecordKind::Client, Right::See), printReport});
  reg.add({"executeSecurePDF", {child}, Access::unlocked(readers).on("childId", RecordKind::Client, Right::See), executeSecurePDF});
  reg.add({"secureReportSaved", {child}, Access::unlocked(readers).on("childId", RecordKind::Client, Right::See), secureReportSaved});
  reg.add({"confirmManualCertUnlock", {child, {"stage", ArgType::Text}, {"password", ArgType::Text}},
           Access::unlocked(staff).on("childId", RecordKind::Client, Right::See), confirmManualCertUnlock});
}

}  // namespace mw
