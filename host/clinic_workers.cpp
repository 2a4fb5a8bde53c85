#include "clinic_workers.hpp"

#include <vector>

namespace mw::clinic {

WorkerPool::WorkerPool(size_t maxWorkers, StartThread startThread)
    : state_(std::make_shared<State>()), start_(std::move(startThread)) {
  state_->maxWorkers = maxWorkers;
}

void WorkerPool::submit(Job job) {
  std::unique_lock lock(state_->mutex);
  state_->queue.push_back(std::move(job));
  if (state_->workers >= state_->maxWorkers) return;  // a busy worker takes it next
  ++state_->workers;
  lock.unlock();
  try {
    start_([state = state_] { work(state); });
    return;
  } catch (const std::exception&) {
    lock.lock();
    --state_->workers;
  }
  if (state_->workers > 0) return;
  // No worker runs and none can be started: nothing would ever take these jobs.
  std::vector<Job> orphans(std::make_move_iterator(state_->queue.begin()),
                           std::make_move_iterator(state_->queue.end()));
  state_->queue.clear();
  lock.unlock();
  for (auto& j : orphans) j.abandon();
}

void WorkerPool::work(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  while (!state->queue.empty()) {
    Job job = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    try {
      job.run();
    } catch (...) {
      // Jobs answer their own failures; nothing may end the worker early.
    }
    lock.lock();
  }
  --state->workers;
}

}  // namespace mw::clinic
