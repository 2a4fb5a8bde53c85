// The cost of writing whole documents: one change of a large therapy database, and one audit
// entry appended to a long log — in memory (the JSON work alone) and in SQLite (as on disk).
#include <benchmark/benchmark.h>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "security/audit.hpp"
#include "store/memory_store.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {

// A busy clinic after some years: 2,000 clients with 50 session records each.
json bigDatabase() {
  // The loops below make 100,000 sessions with ten trials each, a million trial objects in all,
  // which is what gives the document its size.
  json db = emptyTherapyDb();
  db["organizations"].push_back({{"id", "org_bench"}, {"name", "Bench Clinic"}, {"nextCaseNumber", 2001}});
  const char* sounds[] = {"S", "R", "L", "K", "TH", "SH"};
  for (int c = 0; c < 2000; ++c) {
    json sessions = json::array();
    for (int s = 0; s < 50; ++s) {
      json trials = json::array();
      for (int t = 0; t < 10; ++t) trials.push_back({{"word", "sun"}, {"response", t % 3 ? "independent" : "cued"}});
      sessions.push_back({{"id", "sess_" + std::to_string(c) + "_" + std::to_string(s)},
                          {"date", "2026-02-11T10:15:00.000Z"},
                          {"sound", sounds[s % 6]},
                          {"position", "initial"},
                          {"step", "word-i"},
                          {"independent", 7},
                          {"cued", 3},
                          {"incorrect", 0},
                          {"total", 10},
                          {"accuracy", 70},
                          {"clinician", "Ana Ruiz"},
                          {"notes", "Good focus today; needed cues on blends."},
                          {"trials", trials}});
    }
    db["children"].push_back({{"id", "child_" + std::to_string(c)},
                              {"orgId", "org_bench"},
                              {"caseNumber", "2026-" + std::to_string(1000 + c)},
                              {"name", "Client Number " + std::to_string(c)},
                              {"preferredName", "Client"},
                              {"status", "active"},
                              {"therapySessions", sessions}});
  }
  return db;
}

// Builds 100,000 entries that differ only in their id. They name child_1, the client that the
// audit benchmark also stores and logs against.
json bigAuditLog() {
  json log = json::array();
  for (int i = 0; i < 100000; ++i)
    log.push_back({{"id", "aud_bench" + std::to_string(i)},
                   {"timestamp", "2026-02-11T10:15:00.000Z"},
                   {"userId", "usr_ana"},
                   {"userEmail", "ana@clinic.org"},
                   {"userName", "Ana Ruiz"},
                   {"userRole", "admin"},
                   {"orgId", "org_bench"},
                   {"action", "view_profile"},
                   {"target", "child"},
                   {"targetId", "child_1"},
                   {"targetName", "Client Number 1"},
                   {"details", "Opened profile for editing"},
                   {"category", "view"},
                   {"infoType", "Profile & contact details"},
                   {"targetLegal", "Client Number 1"},
                   {"targetPreferred", "Client"},
                   {"targetCase", "2026-1001"}});
  return log;
}

// Picks the store for a benchmark argument: memory, or a SQLite file inside dir. The folder must
// outlive the returned store, because the file lies in it; the memory store makes no use of dir.
std::unique_ptr<Store> makeStore(bool onDisk, test::TempDir& dir) {
  if (!onDisk) return std::make_unique<MemoryStore>();
  std::string error;
  return SqliteStore::open(dir.path() / "bench.sqlite3", &error);
}

// Takes over the store and returns a core whose session is already filled in as an administrator
// of org_bench, the organization of the records above, with no account or sign-in needed.
std::unique_ptr<Core> makeCore(std::unique_ptr<Store> store) {
  CoreConfig config;
  config.store = std::move(store);
  auto core = std::make_unique<Core>(std::move(config));
  core->withContext([](Context& ctx) {
    ctx.session().userId = "usr_ana";
    ctx.session().role = "admin";
    ctx.session().orgId = "org_bench";
  });
  return core;
}

void BM_ChangeLargeTherapyDb(benchmark::State& state) {
  // Declared before the core so that it is destroyed after it: the store closes its file before
  // the folder goes away.
  test::TempDir dir;
  auto core = makeCore(makeStore(state.range(0) == 1, dir));
  size_t bytes = 0;
  // Building and saving the database happens before the timed loop. The stored text is measured
  // here once, for the doc_MB counter.
  core->withContext([&](Context& ctx) {
    saveDB(ctx, bigDatabase());
    bytes = ctx.store().getItem(kTherapyDbKey)->size();
  });
  for (auto _ : state) {
    core->withContext([&](Context& ctx) {
      // The callback edits the parsed database in place, and changeDB does the reading and saving
      // around it. Index 7 exists because bigDatabase makes 2,000 clients.
      Status s = changeDB(ctx, [](json& db) { db["children"][7]["notes"] = json::array({"one more note"}); });
      if (!s) state.SkipWithError(s.message.c_str());
    });
  }
  state.counters["doc_MB"] = double(bytes) / 1e6;
  state.SetLabel(state.range(0) ? "sqlite" : "memory");
}
// Argument 0 runs in memory and 1 on SQLite. Real time is used because waiting for the disk takes
// no processor time and would otherwise be missing from the figures.
BENCHMARK(BM_ChangeLargeTherapyDb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddAuditEntryToLongLog(benchmark::State& state) {
  test::TempDir dir;
  auto core = makeCore(makeStore(state.range(0) == 1, dir));
  core->withContext([&](Context& ctx) {
    // The database holds a single client, the one the entries are about, so the long log is the
    // only large data in this benchmark.
    saveDB(ctx, json{{"children", json::array({{{"id", "child_1"}, {"name", "Client Number 1"}}})}});
    saveAudit(ctx, bigAuditLog());
  });
  // Each round adds one entry and none is removed here, so the first round appends to 100,000
  // entries and later rounds to a slightly longer log. The growth is small against the starting
  // size.
  for (auto _ : state) {
    core->withContext([&](Context& ctx) {
      Status s = logAction(ctx, "edit_child", "child", "child_1", "Client Number 1", "Changed the phone number");
      if (!s) state.SkipWithError(s.message.c_str());
    });
  }
  // The label tells the two runs apart in the report, where the argument alone would show as 0 or
  // 1.
  state.SetLabel(state.range(0) ? "sqlite" : "memory");
}
BENCHMARK(BM_AddAuditEntryToLongLog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mw
