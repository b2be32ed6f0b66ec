# make run    install what is missing, build, start Quillmar
# make test   install what is missing, build, run every test in a private session
# make bench  install what is missing, build in release mode, run every benchmark
# make check-sanitizers  build with AddressSanitizer and UndefinedBehaviorSanitizer
#             in a second folder and run every test there
# make check-load  build, run every test ROUNDS times (default 5) while stress-ng
#             loads the machine, and report each test that failed; TESTS=regex
#             runs only the matching test programs

BUILD_DIR ?= build
RELEASE_DIR ?= build-release
SANITIZER_DIR ?= build-asan
SANITIZER_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
JOBS ?= $(shell nproc)
ROUNDS ?= 5
TESTS ?=

.PHONY: all deps configure build run test bench check-sanitizers check-load format clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug

configure: $(BUILD_DIR)/build.ninja

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/app/quillmar

test: build
	bash scripts/test-session.sh ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	bash scripts/test-session.sh bash scripts/run-benchmarks.sh $(RELEASE_DIR)/bench

# Leaks that Qt's PDF, scroller and media back-ends keep for the life of the
# process are suppressed by function name in scripts/lsan-suppressions.txt,
# reports inside other libraries by library name in scripts/asan-suppressions.txt.
$(SANITIZER_DIR)/build.ninja:
	cmake -S . -B $(SANITIZER_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMAR_BUILD_BENCHMARKS=OFF \
		-DCMAKE_CXX_FLAGS="$(SANITIZER_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZER_FLAGS)"

# intercept_tls_get_addr=0: GCC 12's sanitizer runtime tracks the thread-local
# storage that glibc allocates for libraries loaded with dlopen (those of Qt's
# image and media plugins, libjpeg among them), and takes a block that starts
# 16 bytes past a page boundary for one laid out by glibc itself: it reads
# AddressSanitizer's own chunk header in front of the block as glibc's start
# and size. LeakSanitizer then scans that made-up range at the end of the
# process, and its tracer dies of a segmentation fault after every test has
# passed. Without the interception these blocks are neither misread nor
# scanned, and the suite still runs without a leak report.
check-sanitizers: deps $(SANITIZER_DIR)/build.ninja
	cmake --build $(SANITIZER_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0:suppressions=$(CURDIR)/scripts/asan-suppressions.txt \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/scripts/ubsan-suppressions.txt \
		bash scripts/test-session.sh ctest --test-dir $(SANITIZER_DIR) --output-on-failure -j $(JOBS)

check-load: build
	bash scripts/check-load.sh -b $(BUILD_DIR) -r $(ROUNDS) $(if $(TESTS),-R '$(TESTS)')

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(SANITIZER_DIR)
