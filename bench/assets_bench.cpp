// Asset serving: requests per second and the latency of a 200 KB picture through the real
// serve mode, and the time from process start to "UI ready" is in bench/startup.sh.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fstream>
#include <random>
#include <regex>

#include "assets.hpp"
#include "child_process.hpp"
#include "temp_dir.hpp"

namespace {

// Decompressing one 200 KB picture entry (incompressible bytes, as a JPEG is).
void BM_ResolvePicture(benchmark::State& state) {
  mw::test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "root/dev-pictures/words");
  std::string bytes(200 * 1024, '\0');
  std::mt19937 rng(7);
  for (auto& c : bytes) c = char(rng());
  std::ofstream(dir.path() / "root/dev-pictures/words/pic.jpg", std::ios::binary) << bytes;
  std::ofstream(dir.path() / "root/index.html") << "<start>";
  mw::test::ChildProcess pack({ASSET_PACK, (dir.path() / "a.bin").string(), (dir.path() / "root").string()});
  pack.wait();
  std::ifstream in(dir.path() / "a.bin", std::ios::binary);
  std::string blob((std::istreambuf_iterator<char>(in)), {});
  mw::host::AssetTable table(blob);
  for (auto _ : state) benchmark::DoNotOptimize(table.resolve("/dev-pictures/words/pic.jpg"));
}
BENCHMARK(BM_ResolvePicture)->Unit(benchmark::kMicrosecond);

// Whole HTTP round trips for the start document against the real program.
void BM_ServeStartDocument(benchmark::State& state) {
  mw::test::TempDir dir;
  mw::test::ChildProcess server({MERROWIND_BINARY, "--serve", "--data-dir", dir.path().string()});
  auto line = server.waitFor("http://127.0.0.1:", std::chrono::seconds(30));
  std::smatch m;
  if (!line || !std::regex_search(*line, m, std::regex(R"(127\.0\.0\.1:(\d+))"))) {
    state.SkipWithError("server did not start");
    return;
  }
  httplib::Client client("127.0.0.1", std::stoi(m[1]));
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (auto _ : state) {
    auto r = client.Get("/");
    if (!r || r->status != 200) state.SkipWithError("request failed");
  }
  state.counters["requests/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServeStartDocument)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
