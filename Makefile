# Front door: `make run` starts the desktop program, `make test` builds and
# runs every test. Both install missing Debian packages first.
JOBS ?= $(shell nproc)
# The output of the packages `make test` installs while the tree builds.
TEST_PACKAGES_LOG := build/test-packages.log

.PHONY: all deps build-deps configure build run test asan-build test-asan tsan-build test-tsan benches bench clean

all: build

# Every package, for the sanitizer builds and whoever wants all at once.
deps:
	@scripts/install-deps

# What configuring, building and running the program needs.
build-deps:
	@scripts/install-deps build

build/default/build.ninja: CMakeLists.txt CMakePresets.json
	@cmake --preset default >/dev/null

configure: build-deps build/default/build.ninja

build: configure
	@cmake --build --preset default -j $(JOBS)

run: build
	./build/default/apps/VeskVNA2/VeskVNA2

# Each test process builds a session of large arrays; most of a test's time
# was the kernel handing out 4 KB pages for them one by one, so the default
# test preset asks glibc's malloc for transparent huge pages (GLIBC_TUNABLES;
# it changes nothing where the kernel has them off).
#
# On a fresh machine the packages only the tests need (an X server, scikit-rf
# with numpy and scipy, clang-format-19 with LLVM's libraries) take about as
# long to install as the build takes, so they install in the background while
# it runs; ctest waits for them.
test:
	@scripts/install-deps --start $(TEST_PACKAGES_LOG)
	@$(MAKE) --no-print-directory build
	@scripts/install-deps --wait $(TEST_PACKAGES_LOG)
	@ctest --preset default -j $(JOBS)

build/asan/build.ninja: CMakeLists.txt CMakePresets.json
	@cmake --preset asan >/dev/null

asan-build: deps build/asan/build.ninja
	@cmake --build --preset asan -j $(JOBS)

test-asan: asan-build
	@ctest --preset asan -j $(JOBS)

build/tsan/build.ninja: CMakeLists.txt CMakePresets.json
	@cmake --preset tsan >/dev/null

# The tests of code that runs on several threads run under ThreadSanitizer:
# the test programs that vesk_add_test marks THREADS, whose tests carry the
# CTest label "threads".
tsan-build: deps build/tsan/build.ninja
	@cmake --build --preset tsan -j $(JOBS)

# Without address randomisation where the system allows it: some kernels'
# wide randomisation leaves ThreadSanitizer no room for its shadow memory.
test-tsan: tsan-build
	@if setarch "$$(uname -m)" -R true 2>/dev/null; then \
		setarch "$$(uname -m)" -R ctest --preset tsan -j $(JOBS); \
	else ctest --preset tsan -j $(JOBS); fi

benches: build
	@cmake --build --preset default -j $(JOBS) --target benches

bench: benches
	@for b in build/default/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
