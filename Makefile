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

# The compilers' malloc in transparent huge pages (hugetlb=1; nothing changes
# where the kernel has them off): a compile spends much of its time in the
# kernel handing out 4 KB pages (221k page faults for the largest batch of
# test files, a quarter fewer with huge pages) and in the processor's page
# walks. Two clean builds of each, alternating (-j8, ccache off):
# 145.4 and 132.5 s -> 140.9 and 126.9 s, 1,119 and 1,025 -> 1,086 and 970
# CPU-s. The caller's own settings come after, so they win.
BUILD_TUNABLES = glibc.malloc.hugetlb=1$(if $(GLIBC_TUNABLES),:$(GLIBC_TUNABLES))
CMAKE_BUILD = GLIBC_TUNABLES='$(BUILD_TUNABLES)' cmake --build

build/default/build.ninja: CMakeLists.txt CMakePresets.json
	@cmake --preset default >/dev/null

configure: build-deps build/default/build.ninja

build: configure
	@$(CMAKE_BUILD) --preset default -j $(JOBS)

run: build
	./build/default/apps/VeskVNA2/VeskVNA2

# Each test process builds a session of large arrays; most of a test's time
# was the kernel handing out 4 KB pages for them one by one, so the default
# test preset (CMakePresets.json) sets glibc's malloc through GLIBC_TUNABLES,
# which the programs and scripts the tests start inherit:
# - hugetlb=1: transparent huge pages for the heap (it changes nothing where
#   the kernel has them off);
# - mmap_threshold=32 MiB: the 1 to 2 MB arrays (the channel arrays, the
#   gain-compression table) come from the heap instead of mappings of their
#   own that are unmapped when freed and mapped in afresh for the next copy;
# - trim_threshold=1 GiB: memory freed at the heap's top stays mapped for the
#   next copy instead of being given back and faulted in again;
# - top_pad=32 MiB: the heap grows 32 MiB at a time, in huge pages.
# Measured on 44 and 48 tests taken across the suite, run one by one in turn
# with each setting: CPU (user + sys) 28.6 s -> 17.5 s and 32.1 s -> 24.4 s,
# page faults 273k -> 78k and 227k -> 83k, against hugetlb=1 alone. The
# sanitizer presets leave it out: their own allocators replace malloc.
#
# ctest itself runs with the same settings (read from the preset when the
# suite starts, not at every make): it starts a process for each of some
# 1,600 tests, and most of its own time went to malloc, free, zeroing fresh
# memory, its page faults and forking a heap of 4 KB pages. Measured on 332 tests at -j8: ctest's own processor time
# 7.9-8.4 s -> 6.1-6.3 s, its page faults 82k -> 44k.
CTEST_TUNABLES = $(shell sed -n 's/.*"GLIBC_TUNABLES": "\([^"]*\)".*/\1/p' CMakePresets.json | head -n 1)
#
# On a fresh machine the packages only the tests need (an X server, scikit-rf
# with numpy and scipy, clang-format-19 with LLVM's libraries) take about as
# long to install as the build takes, so they install in the background while
# it runs; ctest waits for them. The install ends with make however make
# ends (--tied-to), as an interrupt ends it.
#
# The test programs start Qt, which makes itself a runtime folder in the
# temporary folder and leaves it where the session gives none: every test
# is given the build's own (cmake/VeskTargets.cmake), and whatever else ctest
# starts runs with one of its own, removed after (scripts/own-runtime).
#
# own-runtime also ends everything the run started, whatever is stopped: a
# Ctrl-C, a kill of make (tied to make's process, the shell's parent), of
# own-runtime or of ctest; and one run at a time goes in a build tree (its
# lock, held until the last process of the run has ended). The build `make
# test` starts runs under it too, so that a kill of make ends ninja and the
# compilers. ctest says only "Skipped" of a skipped test (known from its exit
# code): skipped-tests then lists them by their reasons, from this run's
# results. ALLOWED_SKIPS=LIST (CI's run as root, .ci/root-skips): a skip for
# a reason LIST does not give fails the run (scripts/skipped-tests --allowed).
ALLOWED_SKIPS ?=
RUN_TESTS = run=$(1)/Testing/make-test-$$$$.xml; \
	$(2) scripts/own-runtime --lock $(1)/test-run.lock --tied-to $$PPID \
		$(3) --output-junit "$(CURDIR)/$$run"; \
	status=$$?; \
	if [ -f "$$run" ] && [ $$status -lt 128 ]; then \
		scripts/skipped-tests $(if $(ALLOWED_SKIPS),--allowed '$(ALLOWED_SKIPS)') "$$run" || \
			{ [ $$status -ne 0 ] || status=1; }; \
	fi; \
	rm -f "$$run"; exit $$status

test:
	@scripts/install-deps --start $(TEST_PACKAGES_LOG) --tied-to $$PPID
	@scripts/own-runtime --tied-to $$PPID $(MAKE) --no-print-directory build
	@scripts/install-deps --wait $(TEST_PACKAGES_LOG)
	@$(call RUN_TESTS,build/default,GLIBC_TUNABLES='$(CTEST_TUNABLES)',ctest --preset default -j $(JOBS))

build/asan/build.ninja: CMakeLists.txt CMakePresets.json
	@cmake --preset asan >/dev/null

asan-build: deps build/asan/build.ninja
	@$(CMAKE_BUILD) --preset asan -j $(JOBS)

test-asan: asan-build
	@$(call RUN_TESTS,build/asan,,ctest --preset asan -j $(JOBS))

build/tsan/build.ninja: CMakeLists.txt CMakePresets.json
	@cmake --preset tsan >/dev/null

# The tests of code that runs on several threads run under ThreadSanitizer:
# the test programs that vesk_add_test marks THREADS, whose tests carry the
# CTest label "threads".
tsan-build: deps build/tsan/build.ninja
	@$(CMAKE_BUILD) --preset tsan -j $(JOBS)

# Without address randomisation where the system allows it: some kernels'
# wide randomisation leaves ThreadSanitizer no room for its shadow memory.
test-tsan: tsan-build
	@if setarch "$$(uname -m)" -R true 2>/dev/null; then norandom="setarch $$(uname -m) -R"; \
	else norandom=; fi; \
	$(call RUN_TESTS,build/tsan,,$$norandom ctest --preset tsan -j $(JOBS))

benches: build
	@$(CMAKE_BUILD) --preset default -j $(JOBS) --target benches

bench: benches
	@for b in build/default/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
