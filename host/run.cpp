/*
 * Turns the command line into a running program: parse fills Options, then run loads the embedded
 * assets, builds the settings and goes on to either the desktop window or the browser server. Both
 * ways use the same function for opening the core. The exit status is 2 for a bad command line and
 * 1 when a check here stops the start; after that it is what runDesktop or runServe returns.
 */
#include "run.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/core.hpp"
#include "asset_content_source.hpp"
#include "assets.hpp"
#include "permissions.hpp"
#include "serve.hpp"
#include "shell_gtk.hpp"

namespace mw::host {
namespace {

struct Options {
  bool serve = false;
  ServeOptions serveOptions;
  std::filesystem::path dataDir;
};

constexpr const char* kUsage =
    "usage: merrowind [--serve [--port N]] [--data-dir DIR]\n"
    "  --serve        show the UI in a browser at http://127.0.0.1 instead of a window\n"
    "  --port N       the port for --serve (default: any free port)\n"
    "  --data-dir DIR where the records are kept (default: $XDG_DATA_HOME/merrowind)\n";

// An empty XDG_DATA_HOME counts as unset. Without HOME as well, the folder is relative to the
// current one.
std::filesystem::path defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "merrowind";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local/share/merrowind";
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i past the value, so that the loop does not take it for an option. Whatever comes next
    // is the value: "--data-dir --serve" names a folder "--serve".
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--serve") {
      o.serve = true;
    } else if (a == "--port") {
      auto v = value();
      char* end = nullptr;
      long port = v ? std::strtol(v->c_str(), &end, 10) : -1;
      // v is tested first because end is still null when there is no value. "80x" leaves end at
      // the x and 70000 is above the range, so both are refused.
      if (!v || *end != '\0' || port < 0 || port > 65535) {
        std::cerr << "merrowind: --port needs a number from 0 to 65535\n";
        return std::nullopt;
      }
      o.serveOptions.port = uint16_t(port);
    } else if (a == "--data-dir") {
      auto v = value();
      if (!v || v->empty()) {
        std::cerr << "merrowind: --data-dir needs a folder\n";
        return std::nullopt;
      }
      o.dataDir = std::filesystem::absolute(*v);
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else {
      std::cerr << "merrowind: unknown option " << a << "\n" << kUsage;
      return std::nullopt;
    }
  }
  if (o.dataDir.empty()) o.dataDir = defaultDataDir();
  return o;
}

}  // namespace

int run(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) return 2;

  // A pointer, because the table is fetched inside the try block but used after it.
  const AssetTable* assets = nullptr;
  try {
    assets = &AssetTable::embedded();
  } catch (const std::exception& e) {
    std::cerr << "Merrowind cannot start: the built-in files are damaged (" << e.what() << ").\n";
    return 1;
  }

  HostSettings settings;
  settings.documentsDir = defaultDocumentsDir();
  const std::string mode = options->serve ? "browser" : "desktop";
  auto content = std::make_shared<AssetContentSource>(*assets);
  // Captures locals of run by reference, so it must not be called after run returns. The desktop
  // way receives the function itself, while the serve way calls it here and keeps the core until
  // runServe is done.
  auto openCore = [&](std::string* error) { return Core::openInFolder(options->dataDir, mode, content, error); };

  if (!options->serve) {
    if (!desktopAvailable()) {
      std::cerr << "Merrowind cannot open a window: there is no display. Start it with --serve to use a browser.\n";
      return 1;
    }
    return runDesktop(openCore, *assets, settings);
  }

  std::string error;
  auto core = openCore(&error);
  if (!core) {
    std::cerr << "Merrowind cannot start: " << error << "\n";
    return 1;
  }
  return runServe(*core, *assets, settings, options->serveOptions);
}

}  // namespace mw::host
