/*
 * Runs posted jobs one by one on a single thread, handing them over through a queue under mutex_.
 */
#include "command/command_thread.hpp"

namespace mw {

CommandThread::CommandThread() : thread_([this] { loop(); }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // Joining lets the loop empty the queue before the members it uses are destroyed.
  thread_.join();
}

void CommandThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void CommandThread::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping and drained
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Called without the lock, so a job may post further jobs.
    job();
  }
}

}  // namespace mw
