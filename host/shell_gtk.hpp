#pragma once
// The desktop window: GTK 3 with a WebKitGTK web view.
#include <functional>
#include <memory>
#include <string>

namespace mw {
class Core;
}
namespace mw::host {
class AssetTable;
struct HostSettings;

// Opens the core once this process knows it is the one that shows the window.
using CoreOpener = std::function<std::unique_ptr<Core>(std::string* error)>;

// The application id that the single-instance guard keys on.
inline constexpr const char* kApplicationId = "app.merrowind.Merrowind";

// False when there is no display to open a window on.
bool desktopAvailable();
// Runs the window until it is gone. A second start hands over to the running one and returns 0.
int runDesktop(const CoreOpener& openCore, const AssetTable& assets, const HostSettings& settings);

}  // namespace mw::host
