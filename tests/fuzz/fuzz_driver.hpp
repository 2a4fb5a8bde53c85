#pragma once
// A bounded fuzzing loop for the parsers of outside input, run in the slow tier. Each target
// defines LLVMFuzzerTestOneInput (so the same file can be given to libFuzzer as it is) and its
// seeds; this loop mutates the seeds with a fixed random source for MERROWIND_FUZZ_SECONDS
// (default 120) and stops at the first failed property, printing the input in hex.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace mw::fuzz {

// A property of the parser that failed: reported with the input that broke it.
[[noreturn]] inline void failed(const char* what, const uint8_t* data, size_t size) {
  std::fprintf(stderr, "property failed: %s\ninput (%zu bytes):", what, size);
  for (size_t i = 0; i < size && i < 4096; ++i) std::fprintf(stderr, "%02x", data[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

inline std::string mutate(std::string s, const std::vector<std::string>& seeds, std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  const int steps = 1 + int(rng() % 4);
  for (int i = 0; i < steps; ++i) {
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (!s.empty()) s[pick(s.size())] ^= char(1u << (rng() % 8));
        break;
      case 1:  // a random byte in
        s.insert(s.begin() + long(pick(s.size() + 1)), char(rng()));
        break;
      case 2:  // a run out
        if (!s.empty()) {
          size_t at = pick(s.size());
          s.erase(at, 1 + pick(std::min<size_t>(16, s.size() - at)));
        }
        break;
      case 3: {  // a piece of another seed spliced in
        const std::string& other = seeds[pick(seeds.size())];
        if (!other.empty()) {
          size_t from = pick(other.size());
          s.insert(pick(s.size() + 1), other.substr(from, 1 + pick(other.size() - from)));
        }
        break;
      }
      case 4: {  // a byte repeated many times (deep nesting, long runs)
        if (!s.empty()) {
          size_t at = pick(s.size());
          s.insert(at, 1 + pick(20000), s[at]);
        }
        break;
      }
      case 5:  // an interesting byte
        if (!s.empty()) {
          static const char kBytes[] = {'\0', '\xff', '"', '\\', '[', '{', ']', '}', ':', ',', '=', '\x7f', '\x80'};
          s[pick(s.size())] = kBytes[pick(sizeof kBytes)];
        }
        break;
      default:  // cut short
        if (!s.empty()) s.resize(pick(s.size()));
        break;
    }
  }
  return s.size() > (1u << 22) ? s.substr(0, 1u << 22) : s;
}

inline int run(const std::vector<std::string>& seeds) {
  const char* env = std::getenv("MERROWIND_FUZZ_SECONDS");
  const auto budget = std::chrono::seconds(env ? std::atoi(env) : 120);
  std::mt19937_64 rng(20261221);
  uint64_t runs = 0;
  const auto end = std::chrono::steady_clock::now() + budget;
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()), ++runs;
  std::string current = seeds.front();
  while (std::chrono::steady_clock::now() < end) {
    current = (rng() % 8 == 0) ? seeds[rng() % seeds.size()] : mutate(std::move(current), seeds, rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(current.data()), current.size());
    ++runs;
  }
  std::printf("%llu inputs, no failure\n", static_cast<unsigned long long>(runs));
  return 0;
}

}  // namespace mw::fuzz
