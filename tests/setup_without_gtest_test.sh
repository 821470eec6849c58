#!/usr/bin/env bash
# Configures the project as on a machine without GoogleTest: configure must
# succeed, say that the C++ tests are skipped and how to get them, and
# still offer the program and its install.
#   setup_without_gtest_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! output=$(cmake -S "$source_dir" -B "$work" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1); then
    echo "FAIL: configure without GoogleTest failed:"
    echo "$output"
    exit 1
fi
grep -q "GoogleTest not found: the C++ tests are skipped" <<<"$output" \
    || { echo "FAIL: configure does not say that the C++ tests are skipped: $output"; exit 1; }
grep -q "apt-get install libgtest-dev" <<<"$output" \
    || { echo "FAIL: configure does not say how to get GoogleTest: $output"; exit 1; }
# A dry run: the program would be built.
cmake --build "$work" --target obsgrid -- -n >/dev/null || { echo "FAIL: no obsgrid target"; exit 1; }
targets=$(cmake --build "$work" --target help)
grep -q "^install:" <<<"$targets" || { echo "FAIL: no install target"; exit 1; }
if grep -q "^obsgrid_tests:" <<<"$targets"; then
    echo "FAIL: the C++ tests are built without GoogleTest"
    exit 1
fi
echo "set-up without GoogleTest: ok"
