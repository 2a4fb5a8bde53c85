// Sets up an installation (the first time), signs in, then changes the therapy database again
// and again with a large value, printing "ack N" after each change returned, until it is killed.
#include <iostream>
#include <string>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "store/sqlite_store.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using mw::json;
  std::string error;
  auto store = mw::SqliteStore::open(argv[1], &error);
  if (!store) {
    std::cerr << error << "\n";
    return 1;
  }
  mw::CoreConfig config;
  config.store = std::move(store);
  mw::Core core(std::move(config));
  const std::string password = "Quiet-Harbor-Lamp-42!";
  if (!core.call("hasAnyUsers").value.get<bool>()) {
    json q = json::array(), a = json::array();
    for (int i = 0; i < 7; ++i) {
      q.push_back("Question " + std::to_string(i));
      a.push_back("answer " + std::to_string(i));
    }
    core.call("markWelcomeSeen");
    core.call("setupInstallation", {{"kind", "solo"}, {"name", "Ana"}, {"email", "ana@example.org"},
                                    {"password", password}, {"confirm", password}, {"pin", "24680"},
                                    {"questions", q}, {"answers", a}});
  }
  if (!core.call("signIn", {{"email", "ana@example.org"}, {"password", password}}).value["ok"].get<bool>()) return 1;
  const std::string filler(512 * 1024, 'q');
  for (int i = 0; i < 100000; ++i) {
    core.withContext([&](mw::Context& ctx) {
      mw::changeDB(ctx, [&](json& db) {
        db["counter"] = i;
        db["filler"] = filler + std::to_string(i);
      });
    });
    std::cout << "ack " << i << std::endl;
  }
  return 0;
}
