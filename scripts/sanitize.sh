#!/usr/bin/env bash
# Builds the fetch tests and the concurrent link extraction test with
# AddressSanitizer+UBSan+LeakSanitizer (build-asan) and with ThreadSanitizer
# (build-tsan), and runs them headless. Exits non-zero
# on the first failing test or sanitizer report.
#   scripts/sanitize.sh [gtest filter]      e.g. scripts/sanitize.sh 'FetchTest.*'
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
filter=${1:-*}
jobs=${JOBS:-2}
export QT_QPA_PLATFORM=offscreen

for kind in address thread; do
    case $kind in
        address) dir=build-asan ;;
        thread)  dir=build-tsan ;;
    esac
    cmake -S "$root" -B "$root/$dir" -DQUENVARO_SANITIZE=$kind -DQUENVARO_BENCH=OFF \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    targets="$(cd "$root/tests" && ls test_fetch*.cpp | sed 's/\.cpp$//') test_links_threads"
    for t in $targets; do
        cmake --build "$root/$dir" -j"$jobs" --target "$t"
    done
    for t in $targets; do
        echo "== $kind: $t"
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
            "$root/$dir/tests/$t" --gtest_filter="$filter"
    done
done
echo "sanitizers clean"
