/*
 * Hands out the next case number for one workspace. The serial is the larger of the workspace's
 * stored counter and one more than the highest serial its clients already have this year. The
 * counter is moved on and saved before the number is returned, so a failed save gives no number.
 */
#include "records/case_number.hpp"

#include <algorithm>
#include <cstdio>

#include "command/context.hpp"
#include "data/therapy_db.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// The serial after the prefix, read as its leading digits ("0007" → 7); nothing without digits.
std::optional<long long> serialAfter(const std::string& caseNumber, const std::string& prefix) {
  if (caseNumber.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  long long n = 0;
  size_t i = prefix.size();
  // Reading stops once n reaches 1'000'000'000, so a long run of digits cannot overflow.
  for (; i < caseNumber.size() && caseNumber[i] >= '0' && caseNumber[i] <= '9' && n < 1'000'000'000; ++i)
    n = n * 10 + (caseNumber[i] - '0');
  if (i == prefix.size()) return std::nullopt;
  return n;
}

long long storedCounter(const json& org) {
  auto it = org.find("nextCaseNumber");
  if (it == org.end()) return 1;
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_number()) return static_cast<long long>(it->get<double>());
  if (it->is_string()) return serialAfter(it->get<std::string>(), "").value_or(1);
  return 1;
}

}  // namespace

std::optional<std::string> nextCaseNumber(Context& ctx) {
  const json& db = loadDB(ctx);
  const json& orgs = listOf(db, "organizations");
  if (orgs.empty()) return "TEMP-0001";

  size_t at = 0;
  if (const auto& mine = ctx.session().orgId)
    for (size_t i = 0; i < orgs.size(); ++i)
      if (orgs[i].is_object() && orgs[i].value("id", json()) == *mine) at = i;
  const json& org = orgs[at];
  const json orgId = org.is_object() ? org.value("id", json()) : json();

  const std::string prefix = std::to_string(localYear(ctx.clock().nowMs())) + "-";
  long long maxUsed = 0;
  for (const json& c : listOf(db, "children")) {
    if (!c.is_object() || !c.contains("caseNumber") || !c["caseNumber"].is_string()) continue;
    const json owner = c.value("orgId", json());
    // A client without a workspace counts for whichever workspace is asking, so its number is not
    // given out again.
    const bool ours = owner.is_null() || owner == "" || owner == orgId;
    if (!ours) continue;
    if (auto serial = serialAfter(c["caseNumber"].get<std::string>(), prefix)) maxUsed = std::max(maxUsed, *serial);
  }
  // With 7 as the highest used serial and a counter of 5, n is 8 and 9 is stored. A counter of 12
  // gives 12, so the number of a deleted client does not come back. The counter is not reset with
  // the year.
  const long long n = std::max(maxUsed + 1, org.is_object() ? storedCounter(org) : 1LL);

  Status saved = changeDB(ctx, [&](json& doc) { doc["organizations"][at]["nextCaseNumber"] = n + 1; });
  if (!saved) return std::nullopt;
  char serial[24];
  // Four digits is a minimum width: 12345 is printed in full.
  std::snprintf(serial, sizeof serial, "%04lld", n);
  return prefix + serial;
}

}  // namespace mw
