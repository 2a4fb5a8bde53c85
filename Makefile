# make run   — build and start Merrowind (a window, or the browser address when there is no display)
# make test  — build and run every test
# Both install whatever is missing first (scripts/bootstrap.sh).
PRESET ?= debug
BUILD := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: run test unit bench bootstrap build asan clean

bootstrap:
	@./scripts/bootstrap.sh

build: bootstrap
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then exec $(BUILD)/merrowind $(ARGS); \
	else echo "No display: serving the UI to a browser instead."; exec $(BUILD)/merrowind --serve $(ARGS); fi

# Every tier, then the quick tier again under the sanitizers.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory asan

# The quick tier only.
unit: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The unit tier under AddressSanitizer and UBSan.
asan: bootstrap
	@cmake --preset asan >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && ctest --output-on-failure -j $(JOBS) -L unit

bench:
	@$(MAKE) PRESET=release build
	@build/release/bench/bench_store
	@build/release/bench/bench_records
	@build/release/bench/bench_assets
	@build/release/bench/bench_password
	@build/release/bench/bench_answer_locks
	@build/release/bench/bench_vault
	@build/release/bench/bench_clients
	@build/release/bench/bench_clinic
	@build/release/bench/bench_library
	@build/release/bench/bench_documents
	@build/release/bench/bench_therapy
	@./bench/startup.sh build/release/merrowind

clean:
	rm -rf build
