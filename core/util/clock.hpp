#pragma once
// Time comes through a Clock so tests can move it (lock-outs, expiry, de-duplication).
#include <chrono>
#include <cstdint>
#include <string>

namespace mw {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch, UTC.
  virtual int64_t nowMs() const = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t nowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

// A clock that only moves when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t startMs) : now_(startMs) {}
  int64_t nowMs() const override { return now_; }
  void set(int64_t ms) { now_ = ms; }
  void advance(int64_t ms) { now_ += ms; }

 private:
  int64_t now_;
};

// ISO 8601 in UTC with milliseconds, e.g. "2026-12-20T20:49:41.123Z" (the record time form).
std::string isoTime(int64_t epochMs);

}  // namespace mw
