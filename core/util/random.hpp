#pragma once
// Randomness comes through a Random so tests can fix draws (shuffles, ids).
// This is the non-cryptographic source; secrets use the crypto layer.
#include <cstdint>
#include <random>

namespace mw {

class Random {
 public:
  virtual ~Random() = default;
  // Uniform in [0, bound); bound > 0.
  virtual uint32_t below(uint32_t bound) = 0;
};

class SeededRandom final : public Random {
 public:
  explicit SeededRandom(uint64_t seed) : engine_(seed) {}
  uint32_t below(uint32_t bound) override {
    return std::uniform_int_distribution<uint32_t>(0, bound - 1)(engine_);
  }

 private:
  std::mt19937_64 engine_;
};

class SystemRandom final : public Random {
 public:
  SystemRandom() : engine_(std::random_device{}()) {}
  uint32_t below(uint32_t bound) override {
    return std::uniform_int_distribution<uint32_t>(0, bound - 1)(engine_);
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace mw
