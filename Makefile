# make run   installs what is missing, builds and starts the editor
# make test  installs what is missing, builds and runs every test
.PHONY: deps ui build run test test-unit test-ui test-e2e test-mcp test-fuzz sanitize bench clean

NPROC := $(shell nproc)
# The fuzz runs are bounded by time, not by work: eight at least run side by
# side, so a machine with few cores spends seconds, not minutes, on them.
FUZZ_JOBS := $(shell n=$$(nproc); [ $$n -ge 8 ] && echo $$n || echo 8)

deps:
	@bash tools/deps.sh

# The pages are built first: the editor embeds app/ui/dist.
ui: deps
	@bash tools/ui-build.sh build

build: deps ui
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(NPROC)

# With a display the editor opens its window; without one it runs headless
# and prints the page address (Ctrl+C ends it).
run: build
	@build/default/app/editor/tarnwick

test-unit: build
	@ctest --preset default -j $(NPROC)

test-fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(NPROC) --target fuzz_all
	@ctest --preset fuzz -j $(FUZZ_JOBS) -L fuzz

test-ui: deps
	@bash tools/ui-build.sh test

# Browser tests drive headless Chromium against `tarnwick --headless`.
test-e2e: build
	@bash tools/e2e.sh build/default

# MCP clients against `tarnwick --headless`: the SDK's transports and the
# protocol's conformance suite, on the Node 22 of their lock file.
test-mcp: build
	@bash tools/mcp-node-tests.sh build/default

# Every step above, overlapped where one leaves the cores free
# (tools/test-all.sh says how).
test:
	@bash tools/test-all.sh

sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(NPROC)
	@ctest --preset sanitize -j $(NPROC)

# Every benchmark (the program of each bench/<name>_bench.cpp, so not the
# tests built beside them) runs even when one fails; the run lists the goals
# missed (the `goal missed:` lines, after each benchmark's name) and fails only
# when a benchmark did, naming them. `make test` runs each once in its smoke mode
# (ctest -L bench; the page benchmarks as browser tests,
# e2e/page-benchmarks.test.mjs).
bench: build
	@cmake --build --preset default -j $(NPROC) --target bench_all
	@failed=""; out=$$(mktemp -d); \
	  for s in bench/*_bench.cpp; do b=build/default/bench/tw_bench_$$(basename $$s _bench.cpp); \
	  { "$$b" || echo x > "$$out/failed"; } | tee "$$out/log"; \
	  [ -e "$$out/failed" ] && failed="$$failed $$(basename $$b)"; rm -f "$$out/failed"; \
	  grep '^goal missed: ' "$$out/log" | sed "s|^|$$(basename $$b): |" >> "$$out/missed"; done; \
	  bash tools/ui-build.sh install && bash tools/mcp-node-tests.sh install || failed="$$failed (install)"; \
	  cd app/ui && for b in bench/*.mjs; do [ "$$b" = bench/frames.mjs ] && continue; \
	  { TW_BUILD_DIR=$(CURDIR)/build/default ../editor/mcp/node-tests/node_modules/.bin/node "$$b" || echo x > "$$out/failed"; } | tee "$$out/log"; \
	  [ -e "$$out/failed" ] && failed="$$failed $$b"; rm -f "$$out/failed"; \
	  grep '^goal missed: ' "$$out/log" | sed "s|^|$$b: |" >> "$$out/missed"; done; \
	  if [ -s "$$out/missed" ]; then echo "goals missed:"; cat "$$out/missed"; else echo "no goal missed"; fi; rm -rf "$$out"; \
	  if [ -n "$$failed" ]; then echo "benchmarks that failed:$$failed" >&2; exit 1; fi

clean:
	rm -rf build
