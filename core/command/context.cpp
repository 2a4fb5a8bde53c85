/*
 * Gives handlers the records that admit checked, and passes events to the UI's sink.
 */
#include "command/context.hpp"

#include <stdexcept>

namespace mw {

const json* Context::record(std::string_view param) const {
  auto it = checked_.find(param);
  if (it == checked_.end()) throw std::logic_error("the command's access names no record `" + std::string(param) + "`");
  return it->second.is_null() ? nullptr : &it->second;
}

void Context::emit(const std::string& name, const json& payload) const {
  // Held during the sink call too, so a sink must not emit again from inside it.
  std::lock_guard lock(*sinkMutex_);
  if (sink_) sink_(name, payload);
}

}  // namespace mw
