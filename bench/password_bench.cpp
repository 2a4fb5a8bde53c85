// One pbk2 password hash (PBKDF2-HMAC-SHA-256, 300,000 rounds, then the verifier) against
// OpenSSL's own PBKDF2 for the same count on this machine. The hash must cost what PBKDF2 costs
// and no more; the last line prints the ratio.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>

#include "app/core.hpp"
#include "security/password_hash.hpp"
#include "store/memory_store.hpp"

namespace {

// Every call draws a new salt, so the master-value cache never answers.
void BM_Pbk2Hash(benchmark::State& state) {
  mw::CoreConfig config;
  config.store = std::make_unique<mw::MemoryStore>();
  mw::Core core(std::move(config));
  core.withContext([&](mw::Context& ctx) {
    for (auto _ : state) benchmark::DoNotOptimize(mw::makePasswordHash(ctx, "Our 2 cats nap in the sun."));
  });
}
BENCHMARK(BM_Pbk2Hash)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_OpenSslPbkdf2(benchmark::State& state) {
  const char password[] = "Our 2 cats nap in the sun.";
  const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char out[32];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(password, sizeof password - 1, salt, sizeof salt, int(mw::ITER), EVP_sha256(), 32, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_OpenSslPbkdf2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

// The console report, plus the ratio of the two medians (a busy machine makes single runs noisy).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        perHashMs_[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (perHashMs_.count("BM_Pbk2Hash") && perHashMs_.count("BM_OpenSslPbkdf2"))
      std::printf("median: pbk2 hash %.1f ms, OpenSSL PBKDF2 %.1f ms, ratio %.3f\n", perHashMs_["BM_Pbk2Hash"],
                  perHashMs_["BM_OpenSslPbkdf2"], perHashMs_["BM_Pbk2Hash"] / perHashMs_["BM_OpenSslPbkdf2"]);
  }

 private:
  std::map<std::string, double> perHashMs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
