/*
 * Reads and changes the device's theme and quiet mode in the key-value store. The table in
 * themeNames decides which ids count: setAppTheme refuses others, and getAppTheme, after mapping
 * two former ids, answers them with the default. Both setters write the store first and the audit
 * entry only once that has succeeded, so a failed save is not logged as a change. The registered
 * commands turn the results into JSON replies.
 */
#include "presentation/device_settings.hpp"

#include "command/context.hpp"
#include "security/audit.hpp"
#include "util/log.hpp"

namespace mw {
namespace {

// Ids of earlier versions, read as today's.
std::optional<std::string> renamedTheme(std::string_view id) {
  if (id == "sunset") return "stone";
  if (id == "lavender") return "clinic";
  return std::nullopt;
}

}  // namespace

// Built once and kept for the life of the program, so the returned reference stays good.
const std::vector<ThemeName>& themeNames() {
  static const std::vector<ThemeName> names = {
      {"clinic", "Standard"},     {"navy", "Navy Dark"},    {"teal", "Clinical Teal"}, {"graphite", "Graphite"},
      {"stone", "Sand & Slate"},  {"midnight", "Midnight"}, {"ocean", "Deep Ocean"},   {"plum", "Plum Night"},
      {"forest", "Forest Night"}, {"charcoal", "Charcoal"},
  };
  return names;
}

std::optional<std::string> themeName(std::string_view id) {
  for (const auto& t : themeNames())
    if (t.id == id) return t.name;
  return std::nullopt;
}

std::string getAppTheme(Context& ctx) {
  const std::optional<std::string> stored = ctx.store().getItem(kThemeKey);
  if (!stored) return kDefaultTheme;
  // Former ids are tested before the table, which does not hold them; otherwise "sunset" would
  // fall to the default instead of stone.
  if (auto renamed = renamedTheme(*stored)) {
    // A failed write-back changes nothing for this start: the old id is read the same way again.
    if (Status s = ctx.store().setItem(kThemeKey, *renamed); !s)
      logLine("themes", "the former theme id " + *stored + " could not be written back: " + s.message);
    return *renamed;
  }
  return themeName(*stored) ? *stored : kDefaultTheme;
}

ThemeChange setAppTheme(Context& ctx, std::string_view id) {
  // Former ids are refused here, since only ids of the table pass.
  const std::optional<std::string> name = themeName(id);
  if (!name) return {false, "There is no theme called \"" + std::string(id) + "\".", {}, false};
  // Compared before the store is written, as afterwards the two would be equal. With "lavender"
  // stored, choosing clinic is no change, because getAppTheme already reads it as clinic.
  const bool changed = getAppTheme(ctx) != id;
  // Stored even when nothing changed, so choosing the default on a device without a stored theme
  // still saves it.
  if (Status s = ctx.store().setItem(kThemeKey, id); !s) return {false, s.message, {}, false};
  if (changed) logAction(ctx, "change_theme", "system", {}, {}, "Theme: " + *name);
  return {true, {}, std::string(id), changed};
}

bool quietMode(Context& ctx) { return ctx.store().getItem(kQuietKey) == "1"; }

std::string quietLabel(bool on) { return on ? "Quiet mode: ON" : "Quiet mode: off"; }

QuietChange toggleQuietMode(Context& ctx) {
  const bool on = !quietMode(ctx);
  // On failure the reply carries the state and label from before the flip, so the caller shows
  // what still holds.
  if (Status s = ctx.store().setItem(kQuietKey, on ? "1" : "0"); !s) return {false, s.message, !on, quietLabel(!on)};
  const std::string label = quietLabel(on);
  logAction(ctx, "quiet_mode", "system", {}, {}, label);
  return {true,
          on ? "Quiet mode is <strong>ON</strong>: no game sound effects and no confetti. Words, syllables and all "
               "speech still play."
             : "Quiet mode is <strong>off</strong>: game sounds and confetti are back.",
          on, label};
}

void registerDeviceSettingsCommands(CommandRegistry& reg) {
  reg.add({"getAppTheme", {}, Access::anyone(), [](const json&, Context& ctx) -> json { return getAppTheme(ctx); }});

  reg.add({"setAppTheme", {{"id", ArgType::Text}}, Access::anyone(), [](const json& a, Context& ctx) -> json {
             ThemeChange c = setAppTheme(ctx, a["id"].get<std::string>());
             if (!c.ok) return {{"ok", false}, {"message", c.message}};
             return {{"ok", true}, {"theme", c.theme}, {"changed", c.changed}};
           }});

  reg.add({"vortaQuiet", {}, Access::anyone(), [](const json&, Context& ctx) -> json { return quietMode(ctx); }});

  reg.add({"toggleQuietMode", {}, Access::anyone(), [](const json&, Context& ctx) -> json {
             QuietChange c = toggleQuietMode(ctx);
             return {{"ok", c.ok}, {"message", c.message}, {"quiet", c.quiet}, {"label", c.label}};
           }});
}

}  // namespace mw
