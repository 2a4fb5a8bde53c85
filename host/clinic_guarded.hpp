#pragma once
// A value under a mutex that a failure inside a holder leaves unusable: when an exception
// unwinds out of a holder, the value may be half changed, so every later holder finds it
// unusable and the caller refuses with "busy" instead of working on it.
#include <exception>
#include <mutex>

namespace mw::clinic {

template <class T>
class Guarded {
 public:
  class Held {
   public:
    // False when an earlier holder failed; the value must not be used then.
    explicit operator bool() const { return usable_; }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    ~Held() {
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&&) = delete;
    Held& operator=(Held&&) = delete;

   private:
    friend class Guarded;
    Held(Guarded* owner, bool evenAfterFailure)
        : owner_(owner), lock_(owner->mutex_), usable_(evenAfterFailure || !owner->poisoned_) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    bool usable_;
    int exceptions_ = std::uncaught_exceptions();
  };

  Held lock() { return Held(this, false); }
  // For the owner's last clean-up only, when nothing else can come after it.
  Held lockForCleanUp() { return Held(this, true); }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // written and read only under mutex_
  T value_{};
};

}  // namespace mw::clinic
