#pragma once
// The clinic hub and the seven native commands of the clinic network.
//
// At most one hub runs per program: a listener that reads request frames from the clinic's
// other computers, hands each to the UI as the event "clinic-request" {id, from, body (Base64)},
// waits up to 90 seconds for the UI's clinic_hub_reply, and sends that package back (an empty
// one when no reply came). The hub never looks inside a package.
//
// The hub's slot and the map of replies awaited from the UI are each under a lock of their own,
// never held together. A failure inside a holder of either leaves it refusing with "busy".
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clinic_core.hpp"

namespace mw::host {
class Bridge;
class Shell;
}  // namespace mw::host

namespace mw::clinic {

struct NetSettings {
  std::chrono::milliseconds replyWait{90000};  // how long a request waits for the UI's reply
  ServeLimits limits;
  StartThread startThread;  // none: startDetached
};

// One request a running hub has read, as the UI gets it.
struct Request {
  uint64_t id;       // 1 for the first request of a program run, then counting up
  std::string from;  // the caller's dotted IPv4 address
  std::string body;  // the package in Base64
};
using RequestEmitter = std::function<void(const Request&)>;

class ClinicNet {
 public:
  explicit ClinicNet(RequestEmitter emit, NetSettings settings = {});
  // Stops the hub, emits nothing more, and lets every waiting request go with an empty reply.
  ~ClinicNet();
  ClinicNet(const ClinicNet&) = delete;
  ClinicNet& operator=(const ClinicNet&) = delete;

  // Starts a hub on TCP <port> answering discovery for `tag` on UDP <port + 1>, in place of a
  // hub on another port; a hub already on this port keeps running with its own tag. Answers the
  // addresses at which the clinic's other computers reach this one.
  Result<std::vector<std::string>> hubStart(uint16_t port, const std::string& tag);
  // Requests already read keep waiting for their replies.
  Status hubStop();
  // "bad base64", "too late" (unknown, answered or expired id) or "busy".
  Status hubReply(uint64_t id, std::string_view body);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Registers clinic_hub_start, clinic_hub_stop, clinic_hub_reply, clinic_lan_addrs, clinic_call,
// clinic_discover and clinic_wifi_security as host operations of `bridge`; requests reach the UI
// through `shell`. The hub lives as long as those operations.
void registerClinicCommands(host::Bridge& bridge, host::Shell& shell);

}  // namespace mw::clinic
