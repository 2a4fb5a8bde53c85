#pragma once
// Expected failures travel as values; exceptions are for broken invariants only.
#include <optional>
#include <string>
#include <utility>

namespace mw {

struct Status {
  bool ok = true;
  std::string message;  // the person's words when !ok

  static Status success() { return {}; }
  static Status failure(std::string message) { return {false, std::move(message)}; }
  explicit operator bool() const { return ok; }
};

}  // namespace mw
