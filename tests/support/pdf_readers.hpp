#pragma once
// The outside readers that judge every PDF a test writes: qpdf for the encryption and the
// structure, pdftotext for what a person can read, pdftoppm for pages kept as artefacts.
#include <filesystem>
#include <string>

#include "run_program.hpp"

namespace mw::test {

// qpdf --show-encryption with the password: its report ("R = 6", "AES-256" …).
inline ProgramResult pdfEncryption(const std::filesystem::path& pdf, const std::string& password) {
  return runProgram({"qpdf", "--password=" + password, "--show-encryption", pdf.string()});
}
// qpdf --check: exit code 0 for a sound file opened with this password.
inline ProgramResult pdfCheck(const std::filesystem::path& pdf, const std::string& password) {
  return runProgram({"qpdf", "--password=" + password, "--check", pdf.string()});
}
// The text pdftotext reads with this password (none: "").
inline ProgramResult pdfText(const std::filesystem::path& pdf, const std::string& password) {
  std::vector<std::string> argv{"pdftotext", "-layout"};
  if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
  argv.insert(argv.end(), {pdf.string(), "-"});
  return runProgram(argv);
}
// Every page as a PNG named `<stem>-<n>.png` in `folder`.
inline ProgramResult pdfPages(const std::filesystem::path& pdf, const std::string& password,
                              const std::filesystem::path& folder, const std::string& stem) {
  std::filesystem::create_directories(folder);
  return runProgram({"pdftoppm", "-png", "-r", "80", "-upw", password, pdf.string(), (folder / stem).string()});
}

}  // namespace mw::test
