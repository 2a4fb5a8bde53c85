// The therapy database at scale, against the anchor: SQLite in WAL with synchronous=FULL on the
// same disk in the same run, the same logical change as one row update plus one audit row.
//
//   bench_scale populate <dir> <clients> <sessions> <audit entries>   makes an installation
//   bench_scale measure <dir> <clients> <sessions> <audit entries>    prints the figures
// Two processes, so that the RSS measured is that of a program started on the data, not of the
// one that wrote it. bench/scale.sh runs the sizes one after another.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "data/therapy_records.hpp"
#include "security/audit.hpp"
#include "store/sqlite_store.hpp"

namespace mw {
namespace {

using Clock = std::chrono::steady_clock;
// populate creates the account with this email and password and measure signs in with them in a
// later process, so after changing either one the installation has to be made again.
constexpr const char* kEmail = "ana@clinic.org";
constexpr const char* kPassword = "Quiet-Harbor-Lamp-42!";

// Converts to fractional milliseconds, so steps well below a millisecond are not rounded away.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Collects the times of one operation and reads percentiles from them. Reading sorts the samples
// in place, so their order of arrival is lost and at() cannot be const.
struct Figures {
  std::vector<double> samples;
  void add(double v) { samples.push_back(v); }
  double at(double q) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Takes the nearest stored sample without interpolating. With 300 samples p50 is index 150 and
    // p99 index 297; with 50 or 100 samples p99 is simply the slowest one. The cap keeps q = 1
    // inside the vector.
    return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))];
  }
  std::string text() {
    char buf[64];
    std::snprintf(buf, sizeof buf, "p50 %.2f ms  p99 %.2f ms", at(0.5), at(0.99));
    return buf;
  }
};

// Times each round on its own and hands fn the round number, which callers use to move on to
// another client or to write a new value. There is no warm-up, so the first, cold round counts as
// a sample too.
Figures timeIt(int rounds, const std::function<void(int)>& fn) {
  Figures f;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    fn(i);
    f.add(ms(Clock::now() - t0));
  }
  return f;
}

// Reads the resident memory of this process from Linux's /proc. The line gives kilobytes, so it is
// divided by 1024, and stol skips the blanks before the number and stops at the unit. Where the
// file or the line is absent the result is 0.
long rssMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return 0;
}

// Makes session s of client c. The id is built from both numbers, so a caller adding sessions
// later must use values of s that are not yet taken.
json sessionRecord(int c, int s) {
  json trials = json::array();
  for (int t = 0; t < 10; ++t) trials.push_back({{"word", "sun"}, {"response", t % 3 ? "independent" : "cued"}});
  const char* sounds[] = {"S", "R", "L", "K", "TH", "SH"};
  return {{"id", "sess_" + std::to_string(c) + "_" + std::to_string(s)},
          {"date", "2026-02-11T10:15:00.000Z"},
          {"sound", sounds[s % 6]},
          {"level", "word-i"},
          {"target", {{"sound", sounds[s % 6]}, {"position", "initial"}}},
          {"independent", 7},
          {"trials", trials},
          {"independentPct", 70},
          {"clinician", "Ana Ruiz"},
          {"slpObservations", "Good focus today; needed cues on blends."}};
}

// Makes client c without sessions; populate adds those. The ids child_0, child_1 and so on are
// what measure later builds again to find the clients. Every seventh client has a nextSession
// date.
json clientRecord(int c, const std::string& orgId) {
  return {{"id", "child_" + std::to_string(c)},
          {"orgId", orgId},
          {"caseNumber", "2026-" + std::to_string(1000 + c)},
          {"name", "Client Number " + std::to_string(c)},
          {"preferredName", "Client"},
          {"status", "active"},
          {"profileType", "child"},
          {"dob", "2019-04-02"},
          {"language", "English"},
          {"nextSession", c % 7 == 0 ? "2026-02-11" : ""},
          {"parentName", "Parent " + std::to_string(c)},
          {"parentEmail", "parent" + std::to_string(c) + "@example.org"},
          {"assignedProfessionals", json::array()},
          {"consentGiven", true},
          {"consentNotes", "Signed on paper at intake."},
          {"notes", json::array()}};
}

// Opens the installation in dir with an empty content source. On failure it prints the reason and
// returns null, which both callers check before going on.
std::unique_ptr<Core> openCore(const std::string& dir) {
  std::string error;
  auto core = Core::openInFolder(dir, "browser", std::make_shared<MapContentSource>(), &error);
  if (!core) std::fprintf(stderr, "%s\n", error.c_str());
  return core;
}

bool signIn(Core& core) {
  Outcome o = core.call("signIn", {{"email", kEmail}, {"password", kPassword}});
  // Two answers are checked: o.ok for the call itself and the "ok" member for what the command
  // decided. A missing member counts as a refusal, and the value is not looked at when the call
  // failed.
  return o.ok && o.value.value("ok", false);
}

// Sets up a real installation through the same commands a user's set-up runs, then writes clients
// and audit entries in bulk under the signed-in session.
int populate(const std::string& dir, int clients, int sessions, int audit) {
  auto core = openCore(dir);
  if (!core) return 1;
  json q = json::array(), a = json::array();
  for (int i = 0; i < 7; ++i) {
    q.push_back("Question " + std::to_string(i));
    a.push_back("answer " + std::to_string(i));
  }
  core->call("markWelcomeSeen");
  Outcome made = core->call("setupInstallation", {{"kind", "solo"}, {"name", "Ana Ruiz"}, {"email", kEmail},
                                                  {"password", kPassword}, {"confirm", kPassword}, {"pin", "24680"},
                                                  {"questions", q}, {"answers", a}});
  // A set-up that ran but was refused is caught by the sign-in, which then has no account to find.
  // Signing in also fills the session whose orgId is used below.
  if (!made.ok || !signIn(*core)) {
    std::fprintf(stderr, "set-up failed: %s %s\n", made.error.c_str(), made.value.dump().c_str());
    return 1;
  }
  core->withContext([&](Context& ctx) {
    const std::string orgId = ctx.session().orgId.value_or("");
    // The bulk data is added to what the new installation already holds, so the records written by
    // the set-up stay in the database that is saved back.
    json db = exportDB(ctx);
    for (int c = 0; c < clients; ++c) {
      json client = clientRecord(c, orgId);
      json list = json::array();
      for (int s = 0; s < sessions; ++s) list.push_back(sessionRecord(c, s));
      // The lists are moved, not copied, which matters with many sessions per client.
      client["therapySessions"] = std::move(list);
      db["children"].push_back(std::move(client));
    }
    if (Status s = saveDB(ctx, std::move(db)); !s) std::fprintf(stderr, "saving failed: %s\n", s.message.c_str());
    json log = json::array();
    for (int i = 0; i < audit; ++i)
      log.push_back({{"id", "aud_bench" + std::to_string(i)},
                     {"timestamp", "2026-02-10T10:15:00.000Z"},
                     {"userId", "usr_ana"},
                     {"userEmail", kEmail},
                     {"userName", "Ana Ruiz"},
                     {"userRole", "admin"},
                     {"orgId", orgId},
                     {"action", "view_profile"},
                     {"target", "child"},
                     {"targetId", "child_" + std::to_string(i % std::max(clients, 1))},
                     {"targetName", "Client Number 1"},
                     {"details", "Opened profile for editing"},
                     {"category", "view"},
                     {"infoType", "Profile & contact details"}});
    if (Status s = saveAudit(ctx, log); !s) std::fprintf(stderr, "the audit log failed: %s\n", s.message.c_str());
  });
  return 0;
}

// The anchor: the same logical change as one row update plus one audit row.
Figures anchor(const std::string& dir, int clients) {
  // The anchor file sits in the installation's own folder, which puts both on the same disk. It
  // stays there between runs: client rows are replaced by id, while audit rows add up.
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/anchor.sqlite3").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE IF NOT EXISTS rows (id TEXT PRIMARY KEY, value TEXT NOT NULL);"
               "CREATE TABLE IF NOT EXISTS audit (seq INTEGER PRIMARY KEY, value TEXT NOT NULL);",
               nullptr, nullptr, nullptr);
  const std::string value(1200, 'v');
  // One transaction around the filling means one commit for all the rows; otherwise each row would
  // be synced to disk on its own.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO rows(id, value) VALUES(?1, ?2)", -1, &put, nullptr);
  for (int c = 0; c < clients; ++c) {
    const std::string id = "child_" + std::to_string(c);
    // The id string dies at the end of each pass while the binding remains, so SQLite is told to
    // copy it. The value outlives the statement and is bound without a copy.
    sqlite3_bind_text(put, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 2, value.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(put);
    sqlite3_reset(put);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* audit = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO audit(value) VALUES(?1)", -1, &audit, nullptr);
  const std::string entry(600, 'a');
  // Both writes share one transaction, so each sample holds a single durable commit, the cost that
  // the client changes are compared with.
  Figures f = timeIt(300, [&](int i) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const std::string id = "child_" + std::to_string(i % std::max(clients, 1));
    sqlite3_bind_text(put, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 2, value.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(put);
    sqlite3_reset(put);
    sqlite3_bind_text(audit, 1, entry.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(audit);
    sqlite3_reset(audit);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  });
  // Statements have to be finalized before the close, as sqlite3_close refuses a connection that
  // still has any.
  sqlite3_finalize(put);
  sqlite3_finalize(audit);
  sqlite3_close(db);
  return f;
}

// Runs on a folder made by populate and relies on its ids, so clients must not be larger than the
// number populated. The session and audit counts are only printed here.
int measure(const std::string& dir, int clients, int sessions, int audit) {
  // The clock starts before the store is opened, so the unlock figure covers opening, signing in
  // and the first list.
  const auto t0 = Clock::now();
  auto core = openCore(dir);
  if (!core || !signIn(*core)) return 1;
  // The first screen after unlocking reads the database.
  core->call("renderChildren");
  const double unlock = ms(Clock::now() - t0);
  // Read before any of the loops below, so it shows the memory of a program that has just been
  // unlocked. The second reading is taken while printing, after all the work.
  const long rssAfterUnlock = rssMb();

  const int n = std::max(clients, 1);
  // The text holds the round number, so each round really changes the record. Going round by i % n
  // spreads the changes over up to 300 clients.
  Figures change = timeIt(300, [&](int i) {
    core->withContext([&](Context& ctx) {
      changeClientRecord(ctx, "child_" + std::to_string(i % n), [&](json& c) { c["consentNotes"] = "Note " + std::to_string(i); });
    });
  });
  // Makes the same kind of edit through the whole database instead of one record, in fewer rounds.
  // The word "Whole" keeps the new text different from what the loop before left in the same
  // clients.
  Figures wholeChange = timeIt(50, [&](int i) {
    core->withContext([&](Context& ctx) {
      changeDB(ctx, [&](json& db) { db["children"][size_t(i % n)]["consentNotes"] = "Whole " + std::to_string(i); });
    });
  });
  Figures insert = timeIt(300, [&](int i) {
    core->withContext([&](Context& ctx) {
      const std::string id = "child_" + std::to_string(i % n);
      // Numbers from 100000 upwards keep the new ids apart from the populated ones, which start at
      // 0, as long as a client has fewer than 100,000 sessions. A second measure on the same
      // folder uses the same ids again.
      addSession(ctx, id, sessionRecord(i % n, 100000 + i));
      logAction(ctx, "therapy_session", "child", id, "Client Number", "Saved a session");
    });
  });
  Figures home = timeIt(100, [&](int) { core->call("renderChildren"); });
  Figures directory = timeIt(100, [&](int) { core->call("renderDirectoryList"); });
  Figures history = timeIt(100, [&](int i) {
    core->withContext([&](Context& ctx) { clientWithSessions(ctx, "child_" + std::to_string(i % n)); });
  });
  Figures auditView = timeIt(50, [&](int) { core->call("auditLogView"); });

  // The home list while another thread keeps changing clients.
  std::atomic<bool> stop = false;
  // The writer borrows core, n and stop by reference, so it must be joined before they go out of
  // scope. Each change enters withContext anew, leaving gaps in which the list calls can run. The
  // upper limit ends the thread even if stop were never set.
  std::thread writer([&] {
    for (int i = 0; !stop && i < 100000; ++i)
      core->withContext([&](Context& ctx) {
        changeClientRecord(ctx, "child_" + std::to_string(i % n), [&](json& c) { c["consentNotes"] = "Busy " + std::to_string(i); });
      });
  });
  Figures busyHome = timeIt(100, [&](int) { core->call("renderChildren"); });
  // The flag must be set before the join, or the join would wait for all 100,000 changes. Joining
  // before the anchor also keeps the writer's disk traffic out of the anchor's times.
  stop = true;
  writer.join();

  Figures anchored = anchor(dir, clients);
  std::printf("== %d clients x %d sessions, %d audit entries\n", clients, sessions, audit);
  std::printf("anchor (row update + audit row)     %s\n", anchored.text().c_str());
  // The ratio compares medians, and the lower bound on the divisor avoids dividing by zero. For
  // example, 3 ms against an anchor of 2 ms prints 1.5x.
  std::printf("client change (durable when answered) %s  (%.1fx anchor p50)\n", change.text().c_str(),
              change.at(0.5) / std::max(anchored.at(0.5), 1e-6));
  std::printf("change through changeDB (compares)  %s\n", wholeChange.text().c_str());
  std::printf("session insert + audit line         %s  (%.1fx anchor p50)\n", insert.text().c_str(),
              insert.at(0.5) / std::max(anchored.at(0.5), 1e-6));
  std::printf("home list                           %s\n", home.text().c_str());
  std::printf("home list while changes run         %s\n", busyHome.text().c_str());
  std::printf("directory                           %s\n", directory.text().c_str());
  std::printf("one client's full history           %s\n", history.text().c_str());
  std::printf("audit log screen (first page)       %s\n", auditView.text().c_str());
  std::printf("start to unlocked (+ first list)    %.0f ms\n", unlock);
  std::printf("RSS after unlock %ld MB, at the end %ld MB\n", rssAfterUnlock, rssMb());
  return 0;
}

}  // namespace
}  // namespace mw

int main(int argc, char** argv) {
  // All five arguments are required in both modes. Wrong usage ends with 2, while 1 means that the
  // installation could not be opened, set up or signed in to.
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s populate|measure <dir> <clients> <sessions> <audit entries>\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1], dir = argv[2];
  // atoi turns text that is not a number into 0, which the code treats as an empty size.
  const int clients = std::atoi(argv[3]), sessions = std::atoi(argv[4]), audit = std::atoi(argv[5]);
  if (what == "populate") return mw::populate(dir, clients, sessions, audit);
  if (what == "measure") return mw::measure(dir, clients, sessions, audit);
  return 2;
}
