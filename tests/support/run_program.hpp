#pragma once
// Runs an outside program (a real reader of a format we write) to its end and keeps what it
// printed.
#include <string>
#include <vector>

namespace mw::test {

struct ProgramResult {
  int exitCode = -1;   // -1 when it could not start or did not exit by itself
  std::string output;  // standard output
  std::string errors;  // standard error
};

// argv[0] is looked up on PATH.
ProgramResult runProgram(const std::vector<std::string>& argv);

}  // namespace mw::test
