#pragma once
// The health check of the stored client data, accounts and settings: what an automatic copy
// must pass before it may replace an older one, and what "Check Data & Recover" reports.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mw {

struct DataCounts {
  int clients = 0, sessions = 0, pictures = 0, users = 0;
};

struct DataHealth {
  std::vector<std::string> problems;  // the person's words, in the order found
  DataCounts counts;
  bool ok() const { return problems.empty(); }
};

// Checks the three stored texts (nothing: the key is absent).
DataHealth checkStoredData(const std::optional<std::string>& therapy, const std::optional<std::string>& auth,
                           const std::optional<std::string>& system);

// "12 clients · 340 sessions · 3 accounts"
std::string countsLine(const DataCounts& c);
nlohmann::json countsJson(const DataCounts& c);

}  // namespace mw
