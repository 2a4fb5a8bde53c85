#pragma once
// What each right means on each kind of record the records floor owns. The registry applies
// them before a handler runs (Access::on); handlers never decide them again.
//
//   client         see         the signed-in person works with it (see clients.hpp)
//                  work with   see it, and not a clinic administrator's view-only client (the
//                              refusal writes `access_denied`)
//                  edit        editRefusal; delete: deleteRefusal
//                  administer  an administrator, client of the active workspace
//   professional   see         of the active workspace; edit, delete, administer: by an administrator
//   family account of the active workspace and made by it; any right: by an administrator
//   coverage grant for a client of the active workspace, by whoever manages coverage
//   workspace      administer  one the administrator administers
//   media          a recording a client's record names is that client's: see needs see on the
//                  client, edit and delete need edit; a recording no client names is seen only
//                  by staff; every other media id (pictures and sounds of the library) is free
//                  to whoever the command admits
#include "command/command.hpp"

namespace mw {

class Context;

// The see right's refusals: a professional or teacher not assigned (nor covering), anyone else.
inline constexpr const char* kNotAssignedMessage = "You are not assigned to this client. Access denied.";
inline constexpr const char* kNoAccessMessage = "You don't have access to this client.";

// The condition of the coverage commands: mayManageCoverage, refused with kCoverageManagersOnly.
Condition managesCoverage();

// The client right applied to the client with this id, as the registry applies it.
RecordCheck checkClient(Context& ctx, const std::string& id, Right right);

void registerRecordRights(CommandRegistry& reg);

}  // namespace mw
