#pragma once
// The family's PDF report of one client: the heading, the inventory summary and the step grid
// on A4 landscape pages, as finished (unencrypted) PDF bytes. `protectPdf` locks it.
#include <string>

#include <nlohmann/json.hpp>

namespace mw {

using json = nlohmann::json;

// `today` is printed as the report's date.
std::string buildReportPdf(const json& client, const std::string& name, const std::string& today);

// "Report_" + the name with every character other than A–Z, a–z and 0–9 turned into "_" +
// "_Locked.pdf".
std::string reportPdfFileName(const std::string& name);

}  // namespace mw
