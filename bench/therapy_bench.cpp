// What one score and one session save cost on a large clinic (5,000 clients, 100,000 session
// records), against one SQLite row update of the same size (WAL, synchronous=FULL) on the same
// disk, measured in the same run. Prints p50 and p99 of each and the ratio.
#include <sqlite3.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core.hpp"
#include "data/media_store.hpp"
#include "data/therapy_db.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {

// 5000 × 20 makes the 100,000 session records. kClients also sets the row count of the SQLite
// comparison table, so both sides grow together.
constexpr int kClients = 5000, kSessionsEach = 20;

// Builds one finished session whose figures agree with each other: 7 + 2 + 1 = 10 trials, 70%
// independent. The day is 10 + s % 18, so it stays two digits between 10 and 27; s = 18 falls on
// day 10 again.
json session(int c, int s) {
  return {{"id", "sess_" + std::to_string(c) + "_" + std::to_string(s)},
          {"date", "2026-02-" + std::to_string(10 + s % 18) + "T10:15:00.000Z"},
          {"level", "word"},
          {"target", {{"sound", "S"}, {"level", "word"}, {"position", "initial"}, {"step", "word-i"}}},
          {"sound", "S"},
          {"independent", 7},
          {"cued", 2},
          {"incorrect", 1},
          {"trials", 10},
          {"independentPct", 70},
          {"clinician", "Ana Ruiz"},
          {"masteredToday", false},
          {"tokensTarget", 10},
          {"rewardsEarned", 0},
          {"durationSec", 300},
          {"slpObservations", "Good focus today; needed cues on blends."},
          {"nextSessionNotes", ""},
          {"storyTitle", nullptr},
          {"audioId", nullptr}};
}

// Assembles the whole database in memory, so run() can store it with one saveDB. The ids here are
// relied on further down: run() signs in as p_ana of org_bench, treats child_42, and stores a
// recording for each audio_bench id.
json bigDatabase() {
  json db = emptyTherapyDb();
  db["organizations"].push_back({{"id", "org_bench"}, {"name", "Bench Corporation"}});
  db["professionals"].push_back({{"id", "p_ana"}, {"orgId", "org_bench"}, {"name", "Ana Ruiz"}, {"status", "active"}});
  for (int c = 0; c < kClients; ++c) {
    json sessions = json::array();
    for (int s = 0; s < kSessionsEach; ++s) sessions.push_back(session(c, s));
    db["children"].push_back({{"id", "child_" + std::to_string(c)},
                              {"orgId", "org_bench"},
                              {"name", "Client Number " + std::to_string(c)},
                              {"profileType", "child"},
                              {"assignedProfessionals", {"p_ana"}},
                              {"status", "active"},
                              {"therapySessions", sessions}});
  }
  for (int p = 0; p < 40; ++p)
    db["pictureLibrary"].push_back({{"id", "pic_" + std::to_string(p)},
                                    {"word", "sun" + std::to_string(p)},
                                    {"sounds", json::array({{{"sound", "S"}, {"position", "initial"}}})},
                                    {"difficulty", "easy"},
                                    {"audioId", "audio_bench" + std::to_string(p)},
                                    {"active", true}});
  return db;
}

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double p50, p99;
};
// Takes its own copy because it sorts. The index is q × size rounded down and capped at the last
// element: 300 samples give index 150 for p50, while 12 samples give index 11 for p99, which is
// simply the slowest one. The vector must not be empty.
Figures figures(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * double(v.size())))]; };
  return {at(0.50), at(0.99)};
}

// A call can fail in two ways: the outcome itself is not ok, or the handler answered an object
// whose `ok` is false. An answer without `ok` passes. Exiting here keeps failed calls out of the
// printed figures.
void check(const Outcome& o, const char* what) {
  if (!o.ok || (o.value.is_object() && o.value.value("ok", true) == false)) {
    std::fprintf(stderr, "%s failed: %s %s\n", what, o.error.c_str(), o.value.dump().c_str());
    std::exit(1);
  }
}

// One row update of `bytes` bytes in a table of kClients rows, WAL and synchronous=FULL.
std::vector<double> sqliteRowUpdates(const std::filesystem::path& file, size_t bytes, int n) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // The journal mode has to be set outside a transaction, so this comes before BEGIN. With
  // synchronous=FULL in WAL mode, each commit syncs the log to disk, and that sync is part of what
  // the updates below measure.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                   "CREATE TABLE rows(id INTEGER PRIMARY KEY, value TEXT NOT NULL);",
               nullptr, nullptr, nullptr);
  const std::string value(bytes, 'x');
  sqlite3_stmt* insert = nullptr;
  // One transaction around the whole fill means one commit for 5,000 inserts instead of a disk
  // sync for each row.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO rows(id, value) VALUES(?, ?)", -1, &insert, nullptr);
  for (int i = 0; i < kClients; ++i) {
    sqlite3_bind_int(insert, 1, i);
    // SQLITE_STATIC makes SQLite read the buffer in place; `value` stays unchanged and outlives
    // the statement.
    sqlite3_bind_text(insert, 2, value.data(), int(value.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db, "UPDATE rows SET value = ? WHERE id = ?", -1, &update, nullptr);
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    // The new text is prepared before the clock starts. One byte moves along with i, so
    // consecutive updates don't write identical text.
    std::string changed = value;
    changed[i % changed.size()] = 'y';
    const auto t0 = Clock::now();
    sqlite3_bind_text(update, 1, changed.data(), int(changed.size()), SQLITE_TRANSIENT);
    // Steps of 37 spread the updates over the table: ids 0, 37, 74 and so on, wrapping at 5000. As
    // 37 and 5000 share no factor, no id repeats within the first 5,000 updates.
    sqlite3_bind_int(update, 2, (i * 37) % kClients);
    // No transaction is open here, so the update commits by itself inside this step and its time
    // includes the commit. The reset is needed before the statement can be bound again.
    sqlite3_step(update);
    sqlite3_reset(update);
    out.push_back(ms(Clock::now() - t0));
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
  return out;
}

// Fills the store, then measures scores through call(), scores on the command thread, saves, and
// finally the plain row updates, whose row size comes from the filled database.
int run() {
  test::TempDir dir;
  std::string error;
  CoreConfig config;
  config.store = SqliteStore::open(dir.path() / "bench.sqlite3", &error);
  if (!config.store) {
    std::fprintf(stderr, "store: %s\n", error.c_str());
    return 1;
  }
  // Declared after `dir`, so the Core is destroyed and its store closed before the temporary
  // folder goes.
  auto core = std::make_unique<Core>(std::move(config));
  size_t clientBytes = 0;
  core->withContext([&](Context& ctx) {
    saveDB(ctx, bigDatabase());
    // The serialized size of one client record becomes the row size in sqliteRowUpdates, so the
    // final ratio compares a save with an update of one client's worth of text.
    clientBytes = loadDB(ctx)["children"][42].dump().size();
    // Each picture has its model recording, as built-in pictures do.
    for (int p = 0; p < 40; ++p) saveImageBlob(ctx, "audio_bench" + std::to_string(p), "data:audio/mpeg;base64,AAAA");
    // Fills in the session directly instead of signing in through a command; the organization and
    // professional ids must match those in bigDatabase().
    Session& s = ctx.session();
    s.userId = "usr_ana";
    s.role = "professional";
    s.name = "Ana Ruiz";
    s.orgId = "org_bench";
    s.professionalId = "p_ana";
  });
  const json startArgs = {{"clientId", "child_42"}, {"sound", "S"}, {"step", "word-i"}, {"tokensPerReward", 1000}};
  check(core->call("startTherapy", startArgs), "startTherapy");

  std::vector<double> scores;
  for (int i = 0; i < 300; ++i) {
    // The span covers the full round trip: queueing, the handler, the commit and the wait for the
    // answer. Checking the answer and restarting a session stay outside it.
    const auto t0 = Clock::now();
    // Three in four independent: blocks of 7 and 8, so the daily rule never ends the session.
    Outcome o = core->call("markResponse", {{"kind", i % 4 ? "independent" : "incorrect"}});
    scores.push_back(ms(Clock::now() - t0));
    check(o, "markResponse");
    // An answer without `running` counts as still running; only an explicit false starts a new
    // session.
    if (!o.value.value("running", true)) check(core->call("startTherapy", startArgs), "startTherapy");
  }
  // The same score run on the command thread directly, with its CPU time: on a busy machine the
  // wall time of a call includes waiting for a processor.
  std::vector<double> handlerWall, handlerCpu;
  const Command* mark = core->registry().find("markResponse");
  for (int i = 0; i < 300; ++i) {
    // Calling the handler directly skips the argument and access checks of Core::run. The clock
    // also starts after the queue and stops before withContext commits, so these figures hold the
    // handler's work alone.
    core->withContext([&](Context& ctx) {
      timespec c0{}, c1{};
      // This clock counts the calling thread's CPU time only, so both readings must be taken
      // inside the lambda, on the command thread.
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
      const auto t0 = Clock::now();
      json answer = mark->handler(json{{"kind", i % 4 ? "independent" : "incorrect"}}, ctx);
      handlerWall.push_back(ms(Clock::now() - t0));
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
      // Converts to milliseconds. A negative nanosecond difference is fine: 1 s and -999,000,000
      // ns give 1000 - 999 = 1 ms.
      handlerCpu.push_back((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6);
      if (!answer.value("running", true)) std::fprintf(stderr, "the session ended during the score run\n");
    });
  }
  std::vector<double> saves;
  for (int i = 0; i < 12; ++i) {
    // Makes sure a session is running before each save. Here a missing `running` counts as not
    // running, the opposite default to the score loop. This and the extra response are outside the
    // timed span.
    if (!core->call("therapySession").value.value("running", false)) check(core->call("startTherapy", startArgs), "start");
    check(core->call("markResponse", {{"kind", "independent"}}), "markResponse");
    const auto t0 = Clock::now();
    Outcome o = core->call("saveTherapySession", {{"slpObservations", "bench"}});
    saves.push_back(ms(Clock::now() - t0));
    check(o, "saveTherapySession");
  }
  // A separate file in the same folder keeps the comparison on the same disk without touching the
  // Core's database.
  const std::vector<double> rows = sqliteRowUpdates(dir.path() / "rows.sqlite3", clientBytes, 200);

  const Figures s = figures(scores), v = figures(saves), r = figures(rows), hw = figures(handlerWall),
                hc = figures(handlerCpu);
  std::printf("therapy kernel on %d clients, %d session records (SQLite store, WAL, synchronous=FULL)\n", kClients,
              kClients * kSessionsEach);
  std::printf("  score (markResponse)      p50 %8.3f ms   p99 %8.3f ms   (%zu calls)\n", s.p50, s.p99, scores.size());
  std::printf("  score, on the command thread p50 %6.3f ms   p99 %8.3f ms   (CPU p50 %.3f, p99 %.3f ms)\n", hw.p50,
              hw.p99, hc.p50, hc.p99);
  std::printf("  save (saveTherapySession) p50 %8.3f ms   p99 %8.3f ms   (%zu saves)\n", v.p50, v.p99, saves.size());
  std::printf("  SQLite row update, %zu B   p50 %8.3f ms   p99 %8.3f ms   (%zu updates)\n", clientBytes, r.p50, r.p99,
              rows.size());
  // Divides like by like, median by median and p99 by p99: 2.0 x means a save takes twice as long
  // as the row update.
  std::printf("  save / row update          p50 %8.1f x     p99 %8.1f x\n", v.p50 / r.p50, v.p99 / r.p99);
  return 0;
}

}  // namespace
}  // namespace mw

int main() { return mw::run(); }
