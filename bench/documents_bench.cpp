// The family's protected PDF report of a busy client: 200 sessions over 100 days, written and
// encrypted as the export does it (goal: under half a second in a release build).
#include <benchmark/benchmark.h>

#include "documents/pdf_document.hpp"
#include "documents/report_pdf.hpp"

namespace mw {
namespace {

// Makes a client whose sessions come two to a day, with 25 in a row at each of the eight levels.
json busyClient() {
  const char* levels[] = {"isolation", "sy-tv", "sy-vt", "word", "word-clusters", "minpairs-real", "phrase", "sentence"};
  json sessions = json::array();
  for (int i = 0; i < 200; ++i) {
    int day = i / 2;
    char date[40];
    // Months are counted as 28 days so that every date is a real one. The last session, i = 199,
    // has day 99 and becomes 2026-04-16T14:30; even values of i fall at 09:30.
    std::snprintf(date, sizeof date, "2026-%02d-%02dT%02d:30:00.000Z", 1 + day / 28, 1 + day % 28, 9 + (i % 2) * 5);
    sessions.push_back({{"id", "sess_" + std::to_string(i)}, {"date", date}, {"level", levels[(i / 25) % 8]},
                        {"sound", "S"}, {"target", {{"sound", "S"}, {"position", i % 3 ? "initial" : "final"}}},
                        {"independentPct", 40 + (i * 7) % 60}, {"independent", 6}, {"trials", 10},
                        {"slpObservations", "Steady progress; fewer cues needed."}});
  }
  json inventory = json::object();
  for (const char* s : {"P", "B", "T", "S", "Z", "SH", "TH", "R", "L"})
    inventory[s] = {{"initial", "present"}, {"medial", "missing"}, {"final", "present"}};
  return {{"id", "child_bench"}, {"name", "Bench Client"}, {"caseNumber", "2026-0200"},
          {"therapySessions", sessions}, {"soundInventory", inventory}};
}

// Building the plain report and encrypting it are both inside the timed loop; only making the
// client is left out.
void BM_ProtectedReport200Sessions(benchmark::State& state) {
  const json client = busyClient();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string plain = buildReportPdf(client, "Bench Client", "2026-06-15");
    auto locked = pdf::protectPdf(plain, "Report-Password-1", "an owner password of 64 hex digits");
    // A failed encryption is reported as a size of 0 bytes, so the counter has to be looked at
    // along with the time.
    bytes = locked ? locked->size() : 0;
    benchmark::DoNotOptimize(locked);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ProtectedReport200Sessions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mw
