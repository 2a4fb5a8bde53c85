#pragma once
// The key-lock queue: the security answers' locks of the data key (35 PBKDF2 derivations of
// 300,000 rounds for seven answers) are made on a thread of their own, one set after another,
// so the command that asked for them answers at once. A finished set waits here until the
// command thread next reads the key store, which takes it in (readKeyStore), so no write of
// the key store ever races another. Forgetting the queue (the data locked, the program closing)
// waits for the sets still being made and stores them first.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command/command.hpp"

namespace mw {

class Store;

class KeyLockQueue {
 public:
  KeyLockQueue() = default;
  ~KeyLockQueue();
  KeyLockQueue(const KeyLockQueue&) = delete;
  KeyLockQueue& operator=(const KeyLockQueue&) = delete;

  // `make` runs on the queue's thread and answers the account's answer locks (key store
  // member sq); `raw` is where they go if the queue is forgotten before they are taken in.
  void add(Store& raw, std::string userId, std::function<json()> make);
  // The finished sets, oldest first, each once.
  std::vector<std::pair<std::string, json>> takeFinished();
  // Whether a set is still being made.
  bool busy();
  // Returns once every set asked for is made.
  void wait();

 private:
  struct Job {
    std::string userId;
    std::function<json()> make;
  };
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  std::vector<std::pair<std::string, json>> finished_;
  bool working_ = false;
  bool stopping_ = false;
  Store* raw_ = nullptr;
  std::thread thread_;
};

// The finished answer locks put into a read key store; answers whether it changed.
bool takeInFinishedKeyLocks(KeyLockQueue& queue, json& keyStore);

}  // namespace mw
