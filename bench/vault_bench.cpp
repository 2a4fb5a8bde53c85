// The vault: sealing and opening a large therapy database, and the time from "Sign in" on the
// locked panel to the main shell with 2,000 clients. The UI never waits for a seal: changes go
// to the cache and the writer seals behind them, which BM_ChangeWhileSealing shows.
#include <benchmark/benchmark.h>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "crypto/crypto.hpp"
#include "crypto/sealed_value.hpp"
#include "store/vault.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"

namespace {

using mw::json;
const char* kPassword = "Quiet-Harbor-Lamp-42!";

// Adds clients until their serialized sizes, plus one byte each for the comma, reach `bytes`. The
// text therefore ends slightly above the target, by at most part of a client and the outer braces;
// 0 gives an empty list.
std::string databaseText(size_t bytes) {
  json db = {{"children", json::array()}};
  size_t size = 0;
  for (int i = 0; size < bytes; ++i) {
    json child = {{"id", "c" + std::to_string(i)},
                  {"name", "Client " + std::to_string(i)},
                  {"therapySessions", json::array({{{"step", "word-i"}, {"score", i % 10}, {"at", "2026-12-20T10:00:00Z"}}})}};
    size += child.dump().size() + 1;
    db["children"].push_back(std::move(child));
  }
  return db.dump();
}

void BM_Seal(benchmark::State& state) {
  const std::string key = mw::crypto::randomBytes(32);
  // The argument is in MiB: 20 << 20 is 20,971,520 bytes. Key and text are made before the loop,
  // so only sealing is timed.
  const std::string text = databaseText(size_t(state.range(0)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(mw::sealValue(key, text));
  // Uses the real text length, since databaseText overshoots the requested size a little.
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_Seal)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
  const std::string key = mw::crypto::randomBytes(32);
  const std::string sealed = mw::sealValue(key, databaseText(size_t(state.range(0)) << 20));
  for (auto _ : state) benchmark::DoNotOptimize(mw::openValue(key, sealed));
}
BENCHMARK(BM_Open)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// A set-up installation on disk that can be restarted over the same file. `dir` is declared before
// `core`, so the Core is gone before its folder is removed.
struct Installation {
  mw::test::TempDir dir;
  std::unique_ptr<mw::Core> core;
  void start() {
    // The old Core must go first: its destructor ends the command thread and releases the store
    // before the same file is opened again.
    core.reset();
    std::string error;
    mw::CoreConfig config;
    config.store = mw::SqliteStore::open(dir.path() / "s.sqlite3", &error);
    core = std::make_unique<mw::Core>(std::move(config));
  }
  Installation(int clients) {
    start();
    json q = json::array(), a = json::array();
    for (int i = 0; i < 7; ++i) {
      q.push_back("Question " + std::to_string(i));
      a.push_back("answer " + std::to_string(i));
    }
    core->call("setupInstallation", {{"kind", "solo"}, {"name", "Ana"}, {"email", "ana@example.org"},
                                     {"password", kPassword}, {"confirm", kPassword}, {"pin", "24680"},
                                     {"questions", q}, {"answers", a}});
    core->call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
    // Runs after signIn because the records take their orgId from the session. All clients go in
    // through one changeDB call, so setup pays for one change rather than one per client.
    core->withContext([&](mw::Context& ctx) {
      mw::changeDB(ctx, [&](json& db) {
        for (int i = 0; i < clients; ++i)
          db["children"].push_back({{"id", "c" + std::to_string(i)}, {"name", "Client " + std::to_string(i)},
                                    {"orgId", ctx.session().orgId.value()},
                                    {"therapySessions", json::array({{{"step", "word-i"}, {"score", i % 10}}})}});
      });
    });
    core->call("logout");
  }
};

// Times only signIn and startState. The restart before them and the logout after them run with the
// timer paused.
void BM_SignInToShell(benchmark::State& state) {
  Installation inst(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    inst.start();  // every start is locked
    state.ResumeTiming();
    inst.core->call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
    benchmark::DoNotOptimize(inst.core->call("startState"));
    state.PauseTiming();
    inst.core->call("logout");
    state.ResumeTiming();
  }
}
// The fixed count bounds the run: left to itself the library repeats until enough timed work has
// passed, and each repeat also pays for an untimed restart.
BENCHMARK(BM_SignInToShell)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One change of the open database: the command returns before the seal is stored.
void BM_ChangeWhileSealing(benchmark::State& state) {
  // Setup and sign-in happen before the loop, so their cost is not measured. The counter below
  // rises each time, so each change stores a new value.
  Installation inst(2000);
  inst.core->call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
  int n = 0;
  for (auto _ : state)
    inst.core->withContext([&](mw::Context& ctx) { mw::changeDB(ctx, [&](json& db) { db["counter"] = ++n; }); });
  // Flushing after the loop keeps the wait for outstanding seals out of the measured time.
  inst.core->withContext([](mw::Context& ctx) { ctx.vault().flush(); });
}
BENCHMARK(BM_ChangeWhileSealing)->Unit(benchmark::kMillisecond);

}  // namespace
