/*
 * Sends each diagnostic line to one replaceable sink, with a mutex guarding both the swap and the
 * call.
 */
#include "util/log.hpp"

#include <iostream>
#include <mutex>
#include <string>

namespace mw {
namespace {
std::mutex logMutex;
LogSink& sink() {
  static LogSink s = [](std::string_view line) { std::cerr << line << '\n'; };
  return s;
}
}  // namespace

void setLogSink(LogSink s) {
  std::lock_guard lock(logMutex);
  sink() = std::move(s);
}

void logLine(std::string_view module, std::string_view message) {
  std::string line;
  line.reserve(module.size() + message.size() + 3);
  line.append("[").append(module).append("] ").append(message);
  // The sink runs under the lock, so it must not call logLine or setLogSink itself.
  std::lock_guard lock(logMutex);
  sink()(line);
}

}  // namespace mw
