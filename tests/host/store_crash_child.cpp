// Writes numbered values into the store and prints "ack N" after each write returned ok,
// until it is killed. The durability test kills it with SIGKILL at a random moment.
#include <iostream>
#include <string>

#include "store/sqlite_store.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string error;
  auto store = mw::SqliteStore::open(argv[1], &error);
  if (!store) {
    std::cerr << error << "\n";
    return 1;
  }
  const std::string big(64 * 1024, 'x');
  for (int i = 0; i < 1000000; ++i) {
    std::string key = "key_" + std::to_string(i);
    if (!store->setItem(key, big + std::to_string(i))) return 1;
    if (!store->putObject(mw::kMediaStore, key, std::to_string(i))) return 1;
    std::cout << "ack " << i << std::endl;
  }
  return 0;
}
