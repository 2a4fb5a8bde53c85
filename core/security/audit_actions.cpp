/*
 * Turns the action codes stored in audit entries into words for a reader, working from one
 * constant table. auditActionMeta looks a code up through a map laid over that table and, when the
 * code is missing, builds an answer from its spelling, so a caller gets a label, a category and an
 * information kind either way. Categories travel as short keys; their wording and order are held
 * in a separate list, and the key ties the two together. Both the map and the list are built on
 * first use and stay constant, so no set-up call is needed.
 */
#include "security/audit_actions.hpp"

#include <cctype>
#include <map>

namespace mw {
namespace {

// The fields point at string literals, which live as long as the program, so the map below can
// keep views of them without copying. The audit view has a Row of its own; both sit in unnamed
// namespaces, which keeps the two types apart.
struct Row {
  // Entries store this text as their action. Renaming a code makes older entries miss the table
  // and show a label made from the old code.
  const char* code;
  // Looked up when an entry is shown, not stored with it, so new wording also changes how old
  // entries read.
  const char* label;
  // Must be a key of auditCategories: for a key not listed there auditCategoryLabel answers
  // "System", and the filter offers no choice that finds the entry. It also decides a right: a
  // screen may log any table code filed under view, so moving a row there opens it to screens.
  const char* category;
  const char* infoType;
};

constexpr const char* kNone = "—";
// Kinds used by several rows are named once so their wording cannot drift apart; a kind that
// belongs to a single row is written out in that row.
constexpr const char* kCredentials = "Account credentials";
constexpr const char* kProfile = "Profile & contact details";
constexpr const char* kProgress = "Session history & progress";
constexpr const char* kSession = "Session data & clinical notes";
constexpr const char* kAssessment = "Assessment results";
constexpr const char* kBaseline = "Baseline results";
constexpr const char* kPlan = "Therapy plan & progress";
constexpr const char* kListening = "Listening practice results";
constexpr const char* kAudio = "Audio recording";
constexpr const char* kParent = "Parent-reported information";
constexpr const char* kCare = "Care team";
constexpr const char* kAppointments = "Appointments";
constexpr const char* kStaff = "Staff details";
constexpr const char* kFamily = "Family contact details";
constexpr const char* kLibrary = "Picture library";
constexpr const char* kWorkspace = "Workspace details";

// Row order is the order auditActionCodes returns; lookups do not depend on it.
constexpr Row kTable[] = {
    // Sign-in & security
    {"login", "Signed in", "access", kNone},
    {"logout", "Signed out", "access", kNone},
    {"login_failed", "Sign-in failed (wrong password)", "access", kNone},
    {"login_locked", "Sign-in blocked (too many attempts)", "access", kNone},
    {"account_locked", "Account locked after failed sign-ins", "access", kNone},
    {"app_locked", "Locked the app", "access", kNone},
    {"app_unlocked", "Unlocked the app", "access", kNone},
    {"recover_success", "Recovered account with recovery code", "access", kCredentials},
    {"recover_failed", "Account recovery failed", "access", kCredentials},
    {"owner_recover_success", "Used owner recovery key", "access", kCredentials},
    {"owner_recover_failed", "Owner recovery key refused", "access", kCredentials},
    {"pin_reset", "Reset a PIN", "access", kCredentials},
    {"change_own_password", "Changed own password", "access", kCredentials},
    {"reset_password", "Reset a password", "access", kCredentials},
    // Viewed
    {"view_profile", "Opened client profile", "view", kProfile},
    {"view_reports", "Opened reports", "view", kProgress},
    {"view_appointments", "Opened appointments", "view", kAppointments},
    {"view_listening", "Opened listening practice", "view", kListening},
    {"view_private_library", "Opened private word list", "view", "Private word list"},
    {"view_directory", "Opened client directory", "view", "Contact details of all clients"},
    {"view_baseline", "Opened sound baseline", "view", kBaseline},
    {"view_therapy_setup", "Opened therapy set-up", "view", kPlan},
    {"play_recording", "Played a session recording", "view", kAudio},
    {"play_story_recording", "Played a story recording", "view", kAudio},
    {"view_assessment", "Opened assessment", "view", kAssessment},
    {"view_quick_assessment", "Opened quick assessment", "view", kAssessment},
    {"view_parent_survey", "Opened parent survey", "view", kParent},
    // Clinical
    {"guided_assessment", "Saved guided assessment", "clinical", kAssessment},
    {"save_assessment", "Saved assessment", "clinical", kAssessment},
    {"save_quick_assessment", "Saved quick assessment", "clinical", kAssessment},
    {"pre_therapy_baseline", "Completed pre-therapy baseline", "clinical", kBaseline},
    {"start_therapy_session", "Started therapy session", "clinical", kSession},
    {"therapy_session", "Saved therapy session", "clinical", kSession},
    {"ear_training_session", "Saved ear-training session", "clinical", kListening},
    {"approve_story_mastery", "Approved story mastery", "clinical", kPlan},
    {"add_reward", "Gave a reward", "clinical", "Rewards"},
    {"update_custom_library", "Changed the client's picture set", "clinical", kPlan},
    {"reset_custom_library", "Reset the client's picture set", "clinical", kPlan},
    {"save_parent_survey", "Saved parent survey", "clinical", kParent},
    // Client record
    {"create_child", "Added client", "record", kProfile},
    {"create_child_self", "Added own child", "record", kProfile},
    {"edit_child", "Edited client profile", "record", kProfile},
    {"deactivate_child", "Closed client file", "record", kProfile},
    {"reactivate_child", "Reopened client file", "record", kProfile},
    {"delete_child_permanent", "Permanently deleted client", "record", "Entire client record"},
    {"assign_professional", "Assigned a clinician", "record", kCare},
    {"unassign_professional", "Removed a clinician", "record", kCare},
    {"grant_temporary_access", "Granted temporary access", "record", kCare},
    {"extend_temporary_access", "Extended temporary access", "record", kCare},
    {"revoke_temporary_access", "Revoked temporary access", "record", kCare},
    {"case_renumbered", "Fixed a duplicate case number", "record", "Case number"},
    // Scheduling
    {"book_sessions", "Booked sessions", "schedule", kAppointments},
    {"delete_appointment", "Deleted an appointment", "schedule", kAppointments},
    {"schedule_today", "Added to today's list", "schedule", kAppointments},
    {"remove_today", "Removed from today's list", "schedule", kAppointments},
    {"sms_compose", "Prepared an SMS", "schedule", "Appointments & phone number"},
    // Reports & exports
    {"view_audit_export", "Exported the audit log", "report", "Audit log"},
    {"print_report", "Printed a report", "report", kProgress},
    {"copy_report", "Copied a report", "report", kProgress},
    {"export_secure_pdf", "Exported a secure PDF report", "report", kProgress},
    {"send_report_email", "Sent a report by e-mail", "report", kProgress},
    {"update_report_password", "Changed report password", "report", "Report security"},
    {"download_story_recording", "Saved a story recording", "report", kAudio},
    {"export_full_backup", "Exported a full backup", "report", "ALL client records"},
    // Team & accounts
    {"create_professional", "Added a professional", "team", kStaff},
    {"edit_professional", "Edited a professional", "team", kStaff},
    {"deactivate_professional", "Deactivated a professional", "team", kStaff},
    {"reactivate_professional", "Reactivated a professional", "team", kStaff},
    {"change_theme", "Changed the app theme", "team", "Display setting"},
    {"delete_professional_permanent", "Permanently deleted a professional", "team", kStaff},
    {"create_family_member", "Added a family account", "team", kFamily},
    {"delete_family_permanent", "Permanently deleted a family account", "team", kFamily},
    {"parent_self_signup", "Parent signed up", "team", kFamily},
    {"create_second_admin", "Added a second administrator", "team", kCredentials},
    {"delete_account", "Deleted an account", "team", kCredentials},
    // Picture library
    {"bulk_import", "Imported pictures", "library", kLibrary},
    {"edit_picture", "Edited a picture", "library", kLibrary},
    {"delete_picture", "Deleted a picture", "library", kLibrary},
    {"save_names_review", "Reviewed picture names", "library", kLibrary},
    // System
    {"create_workspace", "Created workspace", "system", kWorkspace},
    {"delete_workspace", "Deleted workspace", "system", "Entire workspace"},
    {"switch_workspace", "Switched workspace", "system", kNone},
    {"update_organization", "Updated workspace details", "system", kWorkspace},
};

// A local static is initialised once even when several threads arrive together, and the map is
// only read after that. Its keys and pointers refer into kTable, which is valid because the table
// is static and constant.
const std::map<std::string_view, const Row*>& index() {
  static const auto map = [] {
    std::map<std::string_view, const Row*> m;
    // emplace leaves an existing key alone, so if a code were listed twice its first row would
    // answer.
    for (const Row& r : kTable) m.emplace(r.code, &r);
    return m;
  }();
  return map;
}

// substr stops at the end of s, so a text shorter than the prefix compares unequal instead of
// being read past its end: "pl" does not start with "play".
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

AuditActionMeta auditActionMeta(std::string_view code) {
  // A table row settles the category before any prefix is looked at: "view_audit_export" is filed
  // under report although it begins with view.
  if (auto it = index().find(code); it != index().end())
    return {it->second->label, it->second->category, it->second->infoType};
  std::string label(code);
  for (char& c : label)
    if (c == '_') c = ' ';
  // An empty code has no first letter, hence the test; it keeps an empty label and the category
  // system. The cast is needed because toupper is undefined for negative values, which a plain
  // char can hold for bytes above 127.
  if (!label.empty()) label[0] = char(std::toupper(static_cast<unsigned char>(label[0])));
  // The prefixes are tested without an underscore, so "played_clip" counts as a view just as
  // "play_clip" does.
  bool viewed = startsWith(code, "view") || startsWith(code, "open") || startsWith(code, "play");
  return {label, viewed ? "view" : "system", kNone};
}

const std::vector<AuditCategory>& auditCategories() {
  // The keys are stored in entries and matched by the category filter, so a changed key would no
  // longer find what was written under the old one. The labels are display text only.
  static const std::vector<AuditCategory> list = {
      {"access", "Sign-in & security"},
      {"view", "Viewed"},
      {"clinical", "Clinical"},
      {"record", "Client record"},
      {"schedule", "Scheduling"},
      {"report", "Reports & exports"},
      {"team", "Team & accounts"},
      {"library", "Picture library"},
      {"system", "System"},
  };
  return list;
}

std::string auditCategoryLabel(std::string_view key) {
  for (const auto& c : auditCategories())
    if (c.key == key) return c.label;
  // Reached by an empty or unlisted key. The wording equals the label of the key system, which
  // auditActionMeta gives to codes it cannot place, so both cases read alike.
  return "System";
}

std::vector<std::string> auditActionCodes() {
  // The caller gets its own copy. The logging command searches it to tell a listed view action
  // from one that auditActionMeta merely classed as a view by its prefix.
  std::vector<std::string> out;
  for (const Row& r : kTable) out.emplace_back(r.code);
  return out;
}

}  // namespace mw
