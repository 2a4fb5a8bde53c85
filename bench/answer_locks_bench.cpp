// The security answers' locks made at set-up: 35 PBKDF2 derivations of 300,000 rounds for seven
// answers, run side by side, against one derivation on this machine. The key-lock queue spends
// the first figure on its own thread after the set-up has answered; the last line prints how
// many single derivations it costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "app/core.hpp"
#include "crypto/crypto.hpp"
#include "security/password_hash.hpp"
#include "security/security_answers.hpp"
#include "store/memory_store.hpp"

namespace {

const std::vector<std::string> kSeven = {"Rex", "Lisbon", "Da Silva", "Fiat Uno", "St. Mary's", "Little Bo", "Joana"};

void BM_SevenAnswerLocks(benchmark::State& state) {
  const std::string dataKey = mw::crypto::randomBytes(32);
  for (auto _ : state) benchmark::DoNotOptimize(mw::makeAnswerLocks(dataKey, kSeven, "2026-05-04T08:00:00.000Z"));
}
BENCHMARK(BM_SevenAnswerLocks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_OneDerivation(benchmark::State& state) {
  const std::string salt = mw::crypto::randomBytes(16);
  for (auto _ : state) benchmark::DoNotOptimize(mw::crypto::pbkdf2Sha256("0,1,2|rex\x01lisbon\x01" "da silva", salt, mw::ITER));
}
BENCHMARK(BM_OneDerivation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);

// What the person waits for: the whole solo set-up command, which leaves the answer locks to the
// queue. Each round starts on an empty store; closing it waits for the locks, untimed.
void BM_SoloSetUpCommand(benchmark::State& state) {
  const std::string pw = "Seven green frogs sang 4 songs.";
  for (auto _ : state) {
    state.PauseTiming();
    mw::CoreConfig config;
    config.store = std::make_unique<mw::MemoryStore>();
    auto core = std::make_unique<mw::Core>(std::move(config));
    state.ResumeTiming();
    mw::Outcome o = core->call("setupInstallation", {{"kind", "solo"}, {"name", "Ana"}, {"email", "ana@example.org"},
                                                     {"password", pw}, {"confirm", pw}, {"pin", "24680"},
                                                     {"questions", mw::securityQuestions()}, {"answers", kSeven}});
    benchmark::DoNotOptimize(o);
    state.PauseTiming();
    if (!o.ok || o.value["ok"] != true) state.SkipWithError("the set-up was refused");
    core.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SoloSetUpCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medianMs_[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (medianMs_.count("BM_SevenAnswerLocks") && medianMs_.count("BM_OneDerivation"))
      std::printf("median: 35 answer locks %.0f ms, one derivation %.0f ms: the set costs %.1f derivations (35 one after another)\n",
                  medianMs_["BM_SevenAnswerLocks"], medianMs_["BM_OneDerivation"],
                  medianMs_["BM_SevenAnswerLocks"] / medianMs_["BM_OneDerivation"]);
    if (medianMs_.count("BM_SoloSetUpCommand"))
      std::printf("median: the solo set-up answers in %.0f ms; the answer locks follow on the queue\n",
                  medianMs_["BM_SoloSetUpCommand"]);
  }

 private:
  std::map<std::string, double> medianMs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
