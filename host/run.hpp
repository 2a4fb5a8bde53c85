#pragma once
// The host's one entry: reads the options, opens the window (or serves the UI), runs the loop.
namespace mw::host {

// merrowind [--serve [--port N]] [--data-dir DIR]
int run(int argc, char** argv);

}  // namespace mw::host
