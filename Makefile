# The two commands of the Quick start. Each installs what is missing, configures and builds first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test dist deb image test-sanitize test-tsan fuzz bench-guard clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@./scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The folder a club hands out, packed in dist/.
dist: build
	@cmake --build $(BUILD) --target dist

# The Debian packages orvane-uniforms and orvane-serve, in dist/.
# Built apart, in build-deb/, with Debian's compiler flags and every library shared.
deb: deps
	@./scripts/make-deb.sh build-deb dist

# The server's container image, from those packages and Debian's own (as root; a minute or so):
# dist/orvane-serve-image/ (an OCI layout) and dist/orvane-serve-image_VERSION_ARCH.tar.
image: deb
	@./scripts/make-image.sh dist dist

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=ON \
	  -DORVANE_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-sanitize -j$(JOBS)
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

# The server and its tests built with ThreadSanitizer: its unit tests (the access log written by
# several threads across reopens among them), and the HTTP, stop,
# idle-crowd and load tests against it; a race stops the server, and its test fails.
TSAN_TESTS ?= RendererTest|WorkQueueTest|BodyFramingTest|DescriptorLimitTest|AccessLogTest|ForwardedClientTest|serve_http_test|serve_keep_alive_test|serve_load_test
test-tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON \
	  -DORVANE_BUILD_APP=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j$(JOBS) --target orvane-serve orvane-compose orvane-make-photo serve_tests
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j$(JOBS) -R '$(TSAN_TESTS)'

# Each fuzz target for FUZZ_SECONDS from its seed corpus (clang, libFuzzer, ASan, UBSan).
FUZZ_SECONDS ?= 60
fuzz: deps
	@./scripts/fuzz.sh $(FUZZ_SECONDS)

# The server's speed and memory against the commit in bench/baseline, built in build-baseline/;
# fails on a loss (bench/speed_guard.py says which limits).
GUARD_ROUNDS ?= 3
# Without the baseline (a clone that cannot fetch it) only the page faults and the memory are judged.
# A baseline that fails to build fails the guard.
bench-guard: build
	@./scripts/build-commit.sh "$$(grep -v '^#' bench/baseline)" build-baseline; status=$$?; \
	if [ $$status -eq 0 ]; then \
	  bench/speed_guard.py $(BUILD) build-baseline/build --rounds $(GUARD_ROUNDS); \
	elif [ $$status -eq 3 ]; then \
	  bench/speed_guard.py $(BUILD) --rounds $(GUARD_ROUNDS); \
	else \
	  exit $$status; \
	fi

clean:
	@rm -rf $(BUILD) build-sanitize build-tsan build-fuzz build-deb build-baseline
