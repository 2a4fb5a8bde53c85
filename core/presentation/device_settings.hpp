#pragma once
// The device's own choices: its colour theme and quiet mode. They belong to the computer, not to
// an account, so they are read and changed before anyone signs in; the change is written to the
// audit log for the signed-in person when there is one.
//
// Stored form (key-value store):
//   vorta_theme   a theme id of the table below; the former ids "sunset" and "lavender" are read
//                 as stone and clinic and written back; missing or unknown means clinic
//   vorta_quiet   "1" while quiet mode is on; anything else (or nothing) is off
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"

namespace mw {

class Context;

inline constexpr const char* kThemeKey = "vorta_theme";
inline constexpr const char* kQuietKey = "vorta_quiet";
inline constexpr const char* kDefaultTheme = "clinic";

struct ThemeName {
  std::string id;
  std::string name;  // as the theme dialog shows it, and as the audit entry names it
};

// The ten themes in the order the dialog shows them. Their colours are the UI's.
const std::vector<ThemeName>& themeNames();
std::optional<std::string> themeName(std::string_view id);

// The current theme id; a former id is written back in its new form.
std::string getAppTheme(Context& ctx);

struct ThemeChange {
  bool ok = true;
  std::string message;  // when !ok
  std::string theme;
  bool changed = false;
};
// Stores `id`; writes change_theme ("Theme: " + its name) only when it differs from the stored one.
ThemeChange setAppTheme(Context& ctx, std::string_view id);

bool quietMode(Context& ctx);
std::string quietLabel(bool on);  // the account-menu item: "Quiet mode: ON" / "Quiet mode: off"

struct QuietChange {
  bool ok = true;
  std::string message;  // what the person is told (or why it failed)
  bool quiet = false;
  std::string label;
};
// Flips quiet mode and writes quiet_mode with the new label.
QuietChange toggleQuietMode(Context& ctx);

// getAppTheme, setAppTheme, vortaQuiet, toggleQuietMode: anyone may call them.
void registerDeviceSettingsCommands(CommandRegistry& reg);

}  // namespace mw
