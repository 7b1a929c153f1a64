#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan, warnings as errors, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh"
build="${ZE_TEST_BUILD:-$root/build-test}"
# clang compiles the sanitized tests in about half of GCC's time; the Release build stays GCC's.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZE_SANITIZE=ON -DZE_TESTS=ON -DZE_WERROR=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Unoptimised sanitized frames are several times Release's: the deepest bounded recursions
# (the regexp matcher's 8000 levels) need more than the usual 8 MB of stack.
ulimit -s 65536 2>/dev/null || {
    echo "test.sh: cannot raise the stack limit to 64 MB; the deepest script fixtures may fail" >&2
    ulimit -s "$(ulimit -Hs)"
}
# One entry per test suite (tests/CMakeLists.txt): the timeout is a hang guard for a whole suite.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 1500
