# The two commands of the README: `make run` and `make test`.
BUILD        ?= build
ASAN_BUILD   ?= build-asan
TSAN_BUILD   ?= build-tsan
FUZZ_BUILD   ?= build-fuzz
BENCH_BUILD  ?= build-release
DEB_BUILD    ?= build-deb
INSTALL_BUILD ?= build-install
FUZZ_SECONDS ?= 60
JOBS         ?= $(shell nproc)
CMAKE_GEN    := -G Ninja

.PHONY: all deps deps-run deps-fuzz uninstall configure programs build run test test-normal test-asan test-tsan fuzz fuzz-smoke bench package install screenshots mutate format-check clean

all: build

# What make test needs; make run asks only for what the two programs need.
deps:
	@sh scripts/install-deps.sh test

deps-run:
	@sh scripts/install-deps.sh run

deps-fuzz:
	@sh scripts/install-deps.sh fuzz

configure: deps-run
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The two programs alone; `make build` adds the tests and benchmarks.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target kx9edit kx9asm

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# Started from the repository, where the help file lies beside it.
run: programs
	./$(BUILD)/kx9edit

test: deps format-check test-normal test-asan test-tsan fuzz-smoke

# Every C++ file as .clang-format says; fails on a finding whatever clang-format's status.
format-check: deps
	sh scripts/format-check.sh

test-normal: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKX9_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The code with threads (text reader, page filling, the assembler's chunks)
# under ThreadSanitizer: the tests of those folders, but for the random-key
# tests of the editor, which run on one thread and take minutes there.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX9_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target kx9asm test_wind test_editor test_assembler
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L '^(wind|editor|assembler)$$' \
	    -E '^Property\.'

$(FUZZ_BUILD)/.configured:
	CXX=clang++ CC=clang cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX9_FUZZ=ON
	touch $@

# Each fuzz target for a few seconds on its corpus, so that CI keeps them building and passing.
fuzz-smoke: deps-fuzz $(FUZZ_BUILD)/.configured
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh fuzz/run.sh $(FUZZ_BUILD) 5

# Longer runs: make fuzz FUZZ_SECONDS=3600
fuzz: deps-fuzz $(FUZZ_BUILD)/.configured
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The terminal benchmark plays the same keys to nano and vim beside the editor.
bench:
	@sh scripts/install-deps.sh bench
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	sh bench/run_all.sh $(BENCH_BUILD)

# The README's pictures, drawn from a real run under the test emulator.
screenshots: build
	mkdir -p docs/screenshots
	./$(BUILD)/tests/kx9screenshots ./$(BUILD)/kx9edit docs/screenshots dist

# Mutation testing of a change, a developer's tool and no part of make test:
# make mutate SINCE=main, or FILES="wind/heap.cpp" (SAMPLE=n mutants a file).
MUTATE_BUILD ?= build-mutate
MUTATE_JOBS  ?= 4
mutate: deps
	python3 scripts/mutate.py --build $(MUTATE_BUILD) --jobs $(MUTATE_JOBS) \
	  $(if $(SINCE),--since $(SINCE)) $(if $(SAMPLE),--sample $(SAMPLE)) $(if $(SEED),--seed $(SEED)) $(FILES)

# The Debian package $(BUILD)/kx9edit_VERSION_ARCH.deb (apt install ./build/kx9edit_*.deb).
package:
	@sh scripts/install-deps.sh package
	JOBS=$(JOBS) sh scripts/package.sh $(DEB_BUILD) $(BUILD)

# Under /usr/local, built without the source tree's help path.
install: deps-run
	cmake -S . -B $(INSTALL_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX9_DIST=ON
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	sh scripts/install.sh $(INSTALL_BUILD)

# Takes away what make install put, and the directories it made that are
# left empty; the list is the install's own manifest.
uninstall:
	sh scripts/uninstall.sh $(INSTALL_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(MUTATE_BUILD) $(DEB_BUILD) $(INSTALL_BUILD)
