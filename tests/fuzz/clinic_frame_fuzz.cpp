// Clinic frames as the hub reads them from another computer: never a crash, never more than
// the prefix announced, never a package over the limit.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "clinic_core.hpp"
#include "fuzz_driver.hpp"

using namespace mw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  // The sender writes the bytes and hangs up; the reader takes one frame.
  std::thread sender([&] {
    size_t sent = 0;
    while (sent < size) {
      ssize_t n = ::send(pair[1], data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    ::shutdown(pair[1], SHUT_WR);
  });
  auto frame = clinic::read_frame(pair[0]);
  ::close(pair[0]);
  sender.join();
  ::close(pair[1]);
  if (!frame) {
    if (frame.error().empty()) fuzz::failed("a refused frame without its reason", data, size);
    return 0;
  }
  if (size < 4) fuzz::failed("a frame without its whole prefix was read", data, size);
  uint32_t length;
  std::memcpy(&length, data, 4);
  length = ntohl(length);
  if (length > clinic::kMaxPackage) fuzz::failed("a package over the limit was read", data, size);
  if (frame->size() != length || std::memcmp(frame->data(), data + 4, length) != 0)
    fuzz::failed("the package is not the bytes the prefix announced", data, size);
  return 0;
}

#ifndef MERROWIND_LIBFUZZER
int main() {
  auto frame = [](uint32_t n, const std::string& body) {
    uint32_t be = htonl(n);
    return std::string(reinterpret_cast<const char*>(&be), 4) + body;
  };
  return fuzz::run({frame(5, "hello"), frame(0, ""), frame(3, "ab"), frame(clinic::kMaxPackage + 1, "x"),
                    frame(10, std::string(20, 'z')), "\x00\x00"});
}
#endif
