// Round trips between two clinic computers: a hub on one test host, a caller on another, joined
// by a veth link and a bridge in network namespaces (needs root). "hub" is the whole path a
// request takes (frame, Base64, the event to the UI, the UI's reply, frame back); "transport"
// is the frames alone with an echoing handler. Time per iteration is the latency; items per
// second the round trips per second.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "clinic_core.hpp"
#include "clinic_net.hpp"
#include "netns.hpp"

namespace {

using namespace mw::clinic;

constexpr uint16_t kHubPort = 47400;
constexpr uint16_t kTransportPort = 47500;

void roundTrips(benchmark::State& state, uint16_t port) {
  Bytes package(size_t(state.range(0)), '\0');
  for (size_t i = 0; i < package.size(); ++i) package[i] = char(i * 31 + 7);
  for (auto _ : state) {
    auto reply = call("10.9.0.1", port, package, 10000);
    if (!reply || reply->size() != package.size()) {
      state.SkipWithError(reply ? "the reply lost bytes" : reply.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_HubRoundTrip(benchmark::State& state) { roundTrips(state, kHubPort); }
void BM_TransportRoundTrip(benchmark::State& state) { roundTrips(state, kTransportPort); }
BENCHMARK(BM_HubRoundTrip)->Arg(1 << 10)->Arg(10 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransportRoundTrip)->Arg(1 << 10)->Arg(10 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (auto why = mw::test::TestNet::unavailable()) {
    std::printf("bench_clinic skipped: no test hosts: %s\n", why->c_str());
    return 0;
  }
  mw::test::TestNet lan({"10.9.0.1", "10.9.0.2"});

  // The UI answers every request at once with the package it got.
  ClinicNet* hub = nullptr;
  ClinicNet net([&hub](const Request& r) { hub->hubReply(r.id, r.body); });
  hub = &net;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  bool ready = false;
  lan.host(0).run([&] {
    ready = bool(net.hubStart(kHubPort, "bench")) &&
            bool(serve(kTransportPort, stop, [](const std::string&, Bytes request) { return request; }));
  });
  if (!ready) {
    std::printf("bench_clinic: the hub did not start\n");
    return 1;
  }
  lan.host(1).run([] { benchmark::RunSpecifiedBenchmarks(); });
  stop->store(true);
  benchmark::Shutdown();
  return 0;
}
