#include "app/register_commands.hpp"

#include "app/app_commands.hpp"
#include "documents/documents_commands.hpp"
#include "library/library_commands.hpp"
#include "presentation/device_settings.hpp"
#include "records/people.hpp"
#include "records/record_rights.hpp"
#include "records/records_commands.hpp"
#include "security/app_lock_commands.hpp"
#include "security/audit_commands.hpp"
#include "security/auth_commands.hpp"
#include "security/recovery_commands.hpp"
#include "security/vault_commands.hpp"
#include "therapy/therapy_commands.hpp"
#include "records/startup.hpp"
#include "records/workspace_admin.hpp"
#include "records/workspaces.hpp"

namespace mw {

void registerAllCommands(CommandRegistry& reg) {
  // The vault first: its start step decides whether the data starts locked.
  registerVaultCommands(reg);
  // What each right means on each kind of record, before any command that declares one.
  registerRecordRights(reg);
  registerAppCommands(reg);
  registerRecordsCommands(reg);
  registerAuditCommands(reg);
  registerAuthCommands(reg);
  registerRecoveryCommands(reg);
  registerAppLockCommands(reg);
  registerWorkspaceCommands(reg);
  registerWorkspaceAdminCommands(reg);
  registerStartupCommands(reg);
  registerPeopleCommands(reg);
  registerDeviceSettingsCommands(reg);
  registerLibraryCommands(reg);
  registerDocumentsCommands(reg);
  registerTherapyCommands(reg);
}

}  // namespace mw
