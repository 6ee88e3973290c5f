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

# The setup that `build` runs inherits the flag, so a too-old Node.js stops before anything
# builds.
test: SETUP_FLAGS = --tests
test: build
	@$(MAKE) --no-print-directory format-check test-native test-asan test-fuzz test-page

format: setup
	@for f in $(CXX_FILES); do [ -f "$$f" ] && clang-format -i "$$f"; done; true

format-check:
	@bad=$$(for f in $(CXX_FILES); do \
	  [ -f "$$f" ] && ! clang-format --dry-run -Werror "$$f" >/dev/null 2>&1 && echo "  $$f"; \
	done); \
	if [ -n "$$bad" ]; then \
	  echo "format-check: these files differ from .clang-format (make format rewrites them):"; \
	  echo "$$bad"; exit 1; fi

test-native:
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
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
