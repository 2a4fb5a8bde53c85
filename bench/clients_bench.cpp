// The cost of drawing the client lists in a workspace of 5,000 clients: one home-list request
// (today's clients as cards) and one directory request (every client, and a search), each a
// whole command through the registry as the UI sends it. The clients carry a year of session
// records, so the figures include walking a realistically large database.
#include <benchmark/benchmark.h>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "store/memory_store.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// Case numbers run from 2026-1000 to 2026-5999 for these clients, each an id from child_0 to
// child_4999.
constexpr int kClients = 5000;
// Clients are dealt out by c % kProfessionals, so each professional gets 5000 / 40 = 125 of them.
constexpr int kProfessionals = 40;

// Builds the whole database as one JSON value. The caller passes today's date so that the rows
// meant for today's list match the clock of the core that will read them.
json bigWorkspace(const std::string& today) {
  json db = emptyTherapyDb();
  db["organizations"].push_back({{"id", "org_clinic_bench"}, {"name", "Bench Corporation"}, {"nextCaseNumber", kClients + 1}});
  for (int p = 0; p < kProfessionals; ++p)
    db["professionals"].push_back({{"id", "prof_" + std::to_string(p)}, {"orgId", "org_clinic_bench"},
                                   {"name", "Clinician " + std::to_string(p)}, {"role", "SLP"}, {"status", "active"}});
  db["appointments"] = json::array();
  for (int c = 0; c < kClients; ++c) {
    // Twenty records per client make 100,000 sessions, all with the same date and score; only
    // their ids differ.
    json sessions = json::array();
    for (int s = 0; s < 20; ++s)
      sessions.push_back({{"id", "sess_" + std::to_string(c) + "_" + std::to_string(s)},
                          {"date", "2026-02-11T10:15:00.000Z"}, {"sound", "S"}, {"step", "word-i"}, {"accuracy", 70}});
    const std::string id = "child_" + std::to_string(c);
    // One client in twenty is on today's list, half of them by an appointment.
    const bool today20 = c % 20 == 0;
    // Of the 250 clients with c % 20 == 0, the 125 with c % 40 == 20 get today as nextSession, and
    // the other 125 get an appointment below instead. Every third client has an empty
    // preferredName. The one-element braces around the professional's id make a JSON array, not a
    // plain string.
    db["children"].push_back({{"id", id},
                              {"orgId", "org_clinic_bench"},
                              {"caseNumber", "2026-" + std::to_string(1000 + c)},
                              {"name", "Client Number " + std::to_string(c)},
                              {"preferredName", c % 3 ? "Kid " + std::to_string(c) : ""},
                              {"profileType", c % 7 ? "child" : "adult"},
                              {"dob", "2019-04-02"},
                              {"language", "English"},
                              {"nextSession", today20 && c % 40 ? today : ""},
                              {"status", c % 50 ? "active" : "inactive"},
                              {"createdAt", isoTime(1'700'000'000'000LL + c * 60'000LL)},
                              {"parentEmail", "parent" + std::to_string(c) + "@example.org"},
                              {"assignedProfessionals", {"prof_" + std::to_string(c % kProfessionals)}},
                              {"therapySessions", sessions}});
    // Clients 0, 40, 80 and so on are also exactly the ones assigned to prof_0, so every client of
    // that professional has an appointment today.
    if (today20 && c % 40 == 0)
      db["appointments"].push_back({{"id", "appt_" + id}, {"date", today}, {"time", "09:00"}, {"clientIds", {id}}});
  }
  return db;
}

// Shares one filled core between the benchmarks through a static member. Each benchmark first
// picks its viewer with as() and then times one command with run().
class ClientLists : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State&) override {
    // The library calls SetUp before every run of every benchmark, including the short runs that
    // settle the iteration count. Without this return the 5,000 clients would be built and saved
    // again each time.
    if (core) return;
    CoreConfig config;
    config.store = std::make_unique<MemoryStore>();
    // A fixed clock keeps the data and the core on the same day. The date below is taken from this
    // clock through localDate, so it agrees with the core's clock in any time zone and on whatever
    // day the benchmark runs.
    auto clock = std::make_shared<ManualClock>(*parseIsoTime("2026-06-15T12:00:00Z"));
    config.clock = clock;
    config.random = std::make_shared<SeededRandom>(1);
    core = std::make_unique<Core>(std::move(config));
    const std::string today = localDate(clock->nowMs());
    // The session is filled in directly, with no sign-in. Its orgId has to be the one the clients
    // carry.
    core->withContext([&](Context& ctx) {
      saveDB(ctx, bigWorkspace(today));
      Session& s = ctx.session();
      s.userId = "usr_admin";
      s.role = "admin";
      s.name = "Ana Ruiz";
      s.email = "ana@example.org";
      s.orgId = "org_clinic_bench";
    });
  }
  // The role stays on the shared core after a benchmark ends, so each benchmark must call this
  // before run(). Passing nullopt also clears a professional id left by an earlier one.
  void as(const std::string& role, std::optional<std::string> professionalId) {
    core->withContext([&](Context& ctx) {
      ctx.session().role = role;
      ctx.session().professionalId = std::move(professionalId);
    });
  }
  // Times whole calls of one command. The row count of the last answer is reported beside the
  // time, so a list that came back empty shows up as rows = 0 instead of passing for a fast
  // result.
  void run(benchmark::State& state, const std::string& command, const json& args, const char* listMember) {
    size_t rows = 0;
    for (auto _ : state) {
      Outcome o = core->call(command, args);
      if (!o.ok) state.SkipWithError(o.error.c_str());
      rows = o.value[listMember].size();
    }
    state.counters["rows"] = double(rows);
  }
  static inline std::unique_ptr<Core> core;
};

BENCHMARK_DEFINE_F(ClientLists, HomeListAdministrator)(benchmark::State& state) {
  as("admin", std::nullopt);
  run(state, "renderChildren", json::object(), "cards");
}
BENCHMARK_DEFINE_F(ClientLists, HomeListProfessional)(benchmark::State& state) {
  as("professional", "prof_0");
  run(state, "renderChildren", json::object(), "cards");
}
BENCHMARK_DEFINE_F(ClientLists, DirectoryAll)(benchmark::State& state) {
  as("admin", std::nullopt);
  run(state, "renderDirectoryList", json::object(), "clients");
}
BENCHMARK_DEFINE_F(ClientLists, DirectorySearch)(benchmark::State& state) {
  as("admin", std::nullopt);
  // The preferred names hold 72 that begin with "Kid 12": 6 from 120 to 129 and 66 from 1200 to
  // 1299, as multiples of three have none. The search text is lower case while the stored names
  // have a capital K.
  run(state, "renderDirectoryList", {{"search", "kid 12"}}, "clients");
}

BENCHMARK_REGISTER_F(ClientLists, HomeListAdministrator)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(ClientLists, HomeListProfessional)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(ClientLists, DirectoryAll)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(ClientLists, DirectorySearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mw
