// Sealed values as the vault reads them from the store: never a crash; only a value sealed
// under the key opens, and what is sealed opens to itself.
#include "crypto/sealed_value.hpp"
#include "fuzz_driver.hpp"

using namespace mw;

namespace {
const std::string kKey(32, '\x2a');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (auto opened = openValue(kKey, input); opened && !isSealed(input))
    fuzz::failed("a text without the sealed prefix opened", data, size);
  (void)zlibDecompress(input);
  if (size < 4096) {
    const std::string sealed = sealValue(kKey, input);
    auto back = openValue(kKey, sealed);
    if (!back || *back != input) fuzz::failed("a sealed value did not open to itself", data, size);
    if (openValue(std::string(32, '\x2b'), sealed)) fuzz::failed("a value opened under another key", data, size);
  }
  return 0;
}

#ifndef MERROWIND_LIBFUZZER
int main() {
  const std::string sealed = sealValue(kKey, R"({"children":[{"id":"c1","name":"Ada"}]})");
  return fuzz::run({sealed, "VORTAENC1:n" + sealed.substr(11), "VORTAENC1:z", "VORTAENC1:zAAAA", "plain text",
                    zlibCompress("hello hello hello")});
}
#endif
