# Two entry points for a fresh machine: `make run` and `make test`. Both run the setup first.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-release
FUZZ_SECONDS ?= 10
FUZZ_CXX ?= clang++-16

.PHONY: setup configure build run test test-native test-asan test-fuzz test-page bench clean format format-check

# The C++ files that follow .clang-format: tracked or new (not ignored) under native/, tests/
# and bench/.
CXX_FILES = $(shell git ls-files --cached --others --exclude-standard -- \
              'native/*.cpp' 'native/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp')

# What runs the browser (the tests, the page benchmark) sets up with --tests, which also
# checks the Node.js version; building and running the program does not need it.
setup:
	@bash scripts/setup.sh $(SETUP_FLAGS)

configure: setup
	@echo "[configure] $(BUILD)"
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program and what it links, not the tests and benchmarks of the same build folder.
# Without a display (a headless machine) the window runs inside a virtual X server.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target hullscope
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  exec xvfb-run -a -s "-screen 0 1600x900x24" $(BUILD)/hullscope; \
	else exec $(BUILD)/hullscope; fi

# `stage NAME COMMAND...` runs one stage of `make test`: a header line, a line each minute while
# it runs, so that no stage is silent for long, and its time when it ends, also kept in
# $$STAGE_TIMES for the summary at the end. The minute's sleep keeps none of the output's
# descriptors, so a stream read to its end is not held open after the stage, and the ticker
# ends with the shell that started it.
STAGE = stage() { \
  name=$$1; shift; start=$$(date +%s); \
  took() { s=$$(( $$(date +%s) - start )); \
           if [ $$s -ge 60 ]; then echo "$$((s / 60)) min $$((s % 60)) s"; else echo "$$s s"; fi; }; \
  echo "==> $$name"; \
  ( while sleep 60 </dev/null >/dev/null 2>&1 && kill -0 $$$$ 2>/dev/null; do \
      echo "==> $$name: still running after $$(took)"; done ) & \
  ticker=$$!; \
  "$$@"; rc=$$?; \
  kill $$ticker 2>/dev/null; wait $$ticker 2>/dev/null; \
  if [ $$rc -eq 0 ]; then echo "<== $$name: $$(took)"; else echo "<== $$name: failed after $$(took)"; fi; \
  echo "  $$name: $$(took)$$([ $$rc -eq 0 ] || echo ', failed')" >>"$$STAGE_TIMES"; \
  return $$rc; \
}

# The setup comes first, so a too-old Node.js stops before anything builds; the stages after it
# run it again, which finds everything in place at once.
test:
	@$(STAGE); STAGE_TIMES=$$(mktemp); all=$$(date +%s); \
	stage setup bash scripts/setup.sh --tests && \
	stage build $(MAKE) --no-print-directory build SETUP_FLAGS=--tests && \
	stage 'format check' $(MAKE) --no-print-directory format-check && \
	stage 'native tests' $(MAKE) --no-print-directory test-native && \
	stage 'sanitizer build and tests' $(MAKE) --no-print-directory test-asan && \
	stage 'fuzz build and runs' $(MAKE) --no-print-directory test-fuzz && \
	stage 'browser tests' $(MAKE) --no-print-directory test-page; rc=$$?; \
	s=$$(( $$(date +%s) - all )); \
	echo "make test: $$((s / 60)) min $$((s % 60)) s in all"; cat "$$STAGE_TIMES"; rm -f "$$STAGE_TIMES"; \
	exit $$rc

format: setup
	@for f in $(CXX_FILES); do [ -f "$$f" ] && clang-format -i "$$f"; done; true

# The files are checked $(JOBS) batches at a time: one after the other it took most of a minute.
format-check:
	@bad=$$(printf '%s\n' $(CXX_FILES) | xargs -r -P $(JOBS) -n 16 sh -c \
	  'for f; do [ -f "$$f" ] && ! clang-format --dry-run -Werror "$$f" >/dev/null 2>&1 && echo "  $$f"; done; true' sh); \
	if [ -n "$$bad" ]; then \
	  echo "format-check: these files differ from .clang-format (make format rewrites them):"; \
	  echo "$$bad"; exit 1; fi

test-native:
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	@echo "[configure] $(ASAN_BUILD)"
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DHULLSCOPE_SANITIZE=ON \
	  -DHULLSCOPE_GUI=OFF -DHULLSCOPE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target hullscope_tests
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

test-fuzz:
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_CXX) $(FUZZ_SECONDS)

test-page: SETUP_FLAGS = --tests
test-page: setup
	@if [ -d tests/page ] && ls tests/page/*.test.mjs >/dev/null 2>&1; then \
	  HULLSCOPE_BUILD=$(abspath $(BUILD)) node --test --test-timeout=600000 tests/page/; fi

bench: SETUP_FLAGS = --tests
bench: setup
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DHULLSCOPE_GUI=OFF \
	  -DHULLSCOPE_TESTS=OFF -DHULLSCOPE_PAGE_HOST=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash bench/run.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
