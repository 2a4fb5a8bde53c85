#include "security/vault_commands.hpp"

#include "command/context.hpp"
#include "security/app_lock.hpp"
#include "store/vault.hpp"
#include "security/vault_keys.hpp"

namespace mw {

void registerVaultCommands(CommandRegistry& reg) {
  reg.addStartStep(vaultStart);
  reg.addMinuteStep([](Context& ctx) { vaultMinuteCheck(ctx); });
  // What the sign-in panel shows before anyone signs in: whether the client data is locked, the
  // e-mail of the last sign-in, and the note after a full lock.
  reg.add({"vaultState", {}, Access::anyone(), [](const json&, Context& ctx) {
             json out = {{"locked", vaultLocked(ctx)}, {"lastEmail", ctx.store().getItem(kLastEmailKey).value_or("")}};
             if (ctx.windowStore().count(kFullLockNoteKey)) out["fullLockNote"] = kFullLockNote;
             return out;
           }});
  // The page asks before a reload whether every sealed write is stored: every write is stored
  // by the time its command answers, so this one answers at once.
  reg.add({"vaultFlush", {}, Access::anyone(), [](const json&, Context&) -> json { return nullptr; }});
}

}  // namespace mw
