// The page's call as the bridge reads it: never a crash, and what passes is a call within its
// limits.
#include "bridge_request.hpp"
#include "fuzz_driver.hpp"
#include "util/json_nesting.hpp"

using namespace mw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto call = host::readBridgeCall(body);
  if (auto* c = std::get_if<host::BridgeCall>(&call)) {
    if (size > host::bodyLimitFor(c->name)) fuzz::failed("a call over its command's size limit passed", data, size);
    if (!jsonNestingWithin(body)) fuzz::failed("a call nested too deeply passed", data, size);
    json copy = c->args;  // what a handler may do with it
    (void)copy.dump();
  } else if (std::get<std::string>(call).empty()) {
    fuzz::failed("a refusal without its reason", data, size);
  }
  return 0;
}

#ifndef MERROWIND_LIBFUZZER
int main() {
  return fuzz::run({R"({"name":"appInfo"})", R"({"name":"signIn","args":{"email":"a@b.org","password":"x y 1."}})",
                    R"({"name":"saveImageBlob","args":{"id":"m1","dataUrl":"data:image/png;base64,iVBORw0KGgo="}})",
                    R"({"name":"bulkImportPictures","args":{"items":[{"word":"sun","sounds":[["S","initial"]]}]}})",
                    R"([[[[{"name":1}]]]])", R"({"name":"x","args":"\u00e9\ud83d\ude00\\\"[{"})"});
}
#endif
