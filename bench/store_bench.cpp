// Store write + read of large values (the therapy database grows to megabytes).
#include <benchmark/benchmark.h>

#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"

namespace {

// Writes and reads back one value per iteration; if the store can't open, the run is skipped with
// the store's error.
void BM_StoreWriteRead(benchmark::State& state) {
  mw::test::TempDir dir;
  std::string error;
  auto store = mw::SqliteStore::open(dir.path() / "bench.sqlite3", &error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::string value(size_t(state.range(0)), 'a');
  // Varies every seventh byte by its index: 7 gives 'h', 14 gives 'o'.
  for (size_t i = 0; i < value.size(); i += 7) value[i] = char('a' + i % 26);
  for (auto _ : state) {
    store->setItem("vorta_therapy_db_v1", value);
    auto back = store->getItem("vorta_therapy_db_v1");
    benchmark::DoNotOptimize(back);
  }
  // Counts the value twice, once written and once read.
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_StoreWriteRead)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
