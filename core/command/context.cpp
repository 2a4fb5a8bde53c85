#include "command/context.hpp"

namespace mw {

void Context::emit(const std::string& name, const json& payload) const {
  std::lock_guard lock(*sinkMutex_);
  if (sink_) sink_(name, payload);
}

}  // namespace mw
