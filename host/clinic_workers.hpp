#pragma once
// The worker pool for the clinic commands that block for seconds (a call, a search for hubs,
// the Wi-Fi report): a worker is started when work arrives and none is free, up to a cap, and
// ends when the queue is empty, so an idle program holds no worker threads.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "clinic_core.hpp"

namespace mw::clinic {

struct Job {
  std::function<void()> run;
  // Runs instead of `run` when no worker can be had for the job (the system has no thread).
  std::function<void()> abandon;
};

class WorkerPool {
 public:
  explicit WorkerPool(size_t maxWorkers, StartThread startThread = startDetached);
  void submit(Job job);

 private:
  struct State {
    std::mutex mutex;
    std::deque<Job> queue;
    size_t workers = 0;
    size_t maxWorkers = 0;
  };
  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  StartThread start_;
};

}  // namespace mw::clinic
