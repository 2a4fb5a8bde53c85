/*
 * Decides for each kind of record whether the signed-in person may use it in the way a command
 * asks. The registry gets one resolver per kind; a resolver finds the record by its id, then
 * either refuses with a message for the person or allows it and passes the record on. Client rules
 * are the strictest and depend on the right asked for, and recordings borrow the rights of the
 * client that names them.
 */
#include "records/record_rights.hpp"

#include "command/context.hpp"
#include "data/lookup.hpp"
#include "data/therapy_db.hpp"
#include "records/clients.hpp"
#include "records/family.hpp"
#include "records/professionals.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"

namespace mw {
namespace {

// Without an active workspace the answer is no, even for a record with an empty orgId.
bool inActiveWorkspace(Context& ctx, const json& record) {
  const auto& orgId = ctx.session().orgId;
  return orgId && field(record, "orgId") == *orgId;
}

// Turns the client rules' answer around: no refusal means allowed. The default text covers a
// refusal that has no message.
RecordCheck fromRefusal(const std::optional<json>& refusal, const json& record) {
  if (!refusal) return RecordCheck::allowed(record);
  return RecordCheck::refused(refusal->value("message", std::string("Access denied.")));
}

RecordCheck clientCheck(Context& ctx, const std::string& id, Right right) {
  const json* c = findById(listOf(loadDB(ctx), "children"), id);
  if (!c) return RecordCheck::refused("This client no longer exists.");
  const json record = *c;  // a copy: the refusal below may write
  switch (right) {
    case Right::See:
    case Right::WorkWith:
      // See and WorkWith share this test, and WorkWith alone goes on to the view-only rule. A
      // person under that rule can therefore open the client but not work with it.
      if (!ClientScope(ctx, loadDB(ctx)).worksWith(record))
        return RecordCheck::refused(isProfessional(ctx.session()) ? kNotAssignedMessage : kNoAccessMessage);
      if (right == Right::WorkWith && clinicAdminViewOnly(ctx, record)) {
        refuseViewOnly(ctx, record);
        return RecordCheck::refused(kViewOnlyMessage);
      }
      return RecordCheck::allowed(record);
    case Right::Edit: return fromRefusal(editRefusal(ctx, record), record);
    case Right::Delete: return fromRefusal(deleteRefusal(ctx, record), record);
    case Right::Administer:
      if (!isAdmin(ctx.session())) return RecordCheck::refused("Your role does not allow this.");
      // Administer means being an administrator and having the client in the active workspace, so
      // it goes on to the test below.
      [[fallthrough]];
    case Right::InWorkspace:
      if (!inActiveWorkspace(ctx, record)) return RecordCheck::refused("This client belongs to another workspace.");
      return RecordCheck::allowed(record);
  }
  // Reached when no case above matches, so a right without a rule is refused rather than granted.
  return RecordCheck::refused("Access denied.");
}

RecordCheck professional(Context& ctx, const std::string& id, Right right) {
  auto p = professionalHere(ctx, id);
  if (!p) return RecordCheck::refused("This professional is no longer in the list.");
  // professionalHere has already settled the workspace; the right now decides whether the
  // administrator role is needed as well.
  if (right != Right::See && right != Right::InWorkspace && !isAdmin(ctx.session()))
    return RecordCheck::refused("Your role does not allow this.");
  return RecordCheck::allowed(*p);
}

// The right is ignored because administrators alone may use family accounts, whatever the purpose.
RecordCheck familyAccount(Context& ctx, const std::string& id, Right) {
  if (!isAdmin(ctx.session())) return RecordCheck::refused("Your role does not allow this.");
  auto account = familyAccountHere(ctx, id);
  if (!account) return RecordCheck::refused("This family account no longer exists.");
  return RecordCheck::allowed(*account);
}

// Only a grant for a client of the active workspace: another workspace's grants are not ours.
RecordCheck coverageGrant(Context& ctx, const std::string& id, Right) {
  const json& db = loadDB(ctx);
  const json* grant = findById(listOf(db, "temporaryAccess"), id);
  // A grant's workspace is found through its client, so a grant whose client is gone is answered
  // as if it no longer existed.
  const json* child = grant ? findById(listOf(db, "children"), field(*grant, "childId")) : nullptr;
  if (!grant || !child || !inActiveWorkspace(ctx, *child)) return RecordCheck::refused("This coverage grant no longer exists.");
  if (!mayManageCoverage(ctx)) return RecordCheck::refused(kCoverageManagersOnly);
  return RecordCheck::allowed(*grant);
}

RecordCheck workspace(Context& ctx, const std::string& id, Right) {
  if (!administersWorkspace(ctx, id)) return RecordCheck::refused("You can only add accounts to a workspace you administer.");
  const json* org = findById(listOf(loadDB(ctx), "organizations"), id);
  // An administered workspace may have no record; the command then gets an object with just the
  // id.
  return RecordCheck::allowed(org ? *org : json{{"id", id}});
}

RecordCheck media(Context& ctx, const std::string& id, Right right) {
  if (!isRecordingId(id)) return RecordCheck::allowed(json(id));
  if (auto owner = clientNamingRecording(ctx, id)) {
    // Anything beyond seeing a recording counts as editing its client, so replacing one needs the
    // Edit right.
    RecordCheck c = clientCheck(ctx, *owner, right == Right::See ? Right::See : Right::Edit);
    // The command asked for a media id, so it gets that id back and not the client's record.
    return c.record ? RecordCheck::allowed(json(id)) : c;
  }
  // No client names this recording, so there is no owner's rule to apply and the role decides who
  // may see it.
  if (right == Right::See && !(isAdmin(ctx.session()) || isProfessional(ctx.session())))
    return RecordCheck::refused("You don't have access to this recording.");
  return RecordCheck::allowed(json(id));
}

}  // namespace

RecordCheck checkClient(Context& ctx, const std::string& id, Right right) { return clientCheck(ctx, id, right); }

Condition managesCoverage() { return {"manages coverage", mayManageCoverage, kCoverageManagersOnly}; }

void registerRecordRights(CommandRegistry& reg) {
  reg.setRecordResolver(RecordKind::Client, clientCheck);
  reg.setRecordResolver(RecordKind::Professional, professional);
  reg.setRecordResolver(RecordKind::FamilyAccount, familyAccount);
  reg.setRecordResolver(RecordKind::CoverageGrant, coverageGrant);
  reg.setRecordResolver(RecordKind::Workspace, workspace);
  reg.setRecordResolver(RecordKind::Media, media);
}

}  // namespace mw
