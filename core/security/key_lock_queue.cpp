/*
 * Runs slow lock-making jobs one at a time on a worker thread. add queues a job and wakes loop,
 * which puts each result in finished_, and takeInFinishedKeyLocks moves the results into the key
 * store's "sq" member. One mutex guards the lists and flags shared by both sides.
 */
#include "security/key_lock_queue.hpp"

#include "security/key_store.hpp"
#include "store/store.hpp"
#include "util/log.hpp"

namespace mw {

KeyLockQueue::~KeyLockQueue() {
  {
    std::unique_lock lock(mutex_);
    // Waiting for idle before setting stopping_ lets queued jobs finish. After the join below no
    // worker is left, so finished_ can be read without the mutex.
    idle_.wait(lock, [&] { return jobs_.empty() && !working_; });
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (finished_.empty() || !raw_) return;
  // Nobody will read the key store through this queue again: the sets go in now.
  auto text = raw_->getItem(kKeyStoreKey);
  json ks = text ? json::parse(*text, nullptr, false) : json();
  if (!ks.is_object()) {
    logLine("vault", "answer locks were made for a key store that is gone");
    return;
  }
  takeInFinishedKeyLocks(*this, ks);
  if (Status s = raw_->setItem(kKeyStoreKey, ks.dump()); !s)
    logLine("vault", "the answer locks could not be stored: " + s.message);
}

void KeyLockQueue::add(Store& raw, std::string userId, std::function<json()> make) {
  {
    std::lock_guard lock(mutex_);
    raw_ = &raw;
    jobs_.push_back({std::move(userId), std::move(make)});
    // The thread starts with the first job, so a queue that was never used has nothing to join.
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
  }
  wake_.notify_all();
}

std::vector<std::pair<std::string, json>> KeyLockQueue::takeFinished() {
  std::lock_guard lock(mutex_);
  return std::exchange(finished_, {});
}

bool KeyLockQueue::busy() {
  std::lock_guard lock(mutex_);
  return working_ || !jobs_.empty();
}

void KeyLockQueue::wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return jobs_.empty() && !working_; });
}

void KeyLockQueue::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    working_ = true;
    // Unlocked so that add and busy need not wait for a slow job. working_ stays true meanwhile,
    // or wait would take the empty jobs_ for finished work.
    lock.unlock();
    // Stays null when make throws, so that account gets no new set and the loop goes on to the
    // next job.
    json locks;
    try {
      locks = job.make();
    } catch (const std::exception& e) {
      logLine("vault", std::string("answer locks could not be made: ") + e.what());
    }
    lock.lock();
    if (!locks.is_null()) finished_.emplace_back(job.userId, std::move(locks));
    working_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

bool takeInFinishedKeyLocks(KeyLockQueue& queue, json& keyStore) {
  auto done = queue.takeFinished();
  if (!keyStore.contains("sq") || !keyStore["sq"].is_object()) keyStore["sq"] = json::object();
  // Sets arrive oldest first, so with two for one account the newer replaces the older.
  for (auto& [userId, locks] : done) keyStore["sq"][userId] = std::move(locks);
  return !done.empty();
}

}  // namespace mw
