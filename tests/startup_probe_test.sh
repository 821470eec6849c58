#!/usr/bin/env bash
# A plain conversion does nothing at start-up that it can do without. The
# compilers' function multiversioning (target_clones) and
# __builtin_cpu_supports bring in libgcc's processor probe, which runs before
# main in every run, raster or not; on a virtual machine each of its CPUID
# instructions traps to the hypervisor. The vector forms are chosen on first
# use instead, so the probe must not be in the program at all. Nor must the
# C++ streams: the first stream or stream buffer builds the C++ library's
# locale, every facet of it, about 55 µs of a run.
#   startup_probe_test.sh path/to/obsgrid
set -euo pipefail
binary=$1
if ! command -v nm > /dev/null; then
    echo "startup probe: nm not found, skipped"
    exit 0
fi
symbols=$(nm "$binary" 2>/dev/null) || { echo "startup probe: $binary has no symbols, skipped"; exit 0; }
if grep -qE ' (__cpu_indicator_init|__cpu_model)$' <<< "$symbols"; then
    echo "FAIL: $binary carries libgcc's processor probe (__cpu_indicator_init), which runs at every start"
    exit 1
fi
if grep -qE ' _ZNSt6locale13_S_initializeEv$' <<< "$symbols"; then
    echo "FAIL: $binary carries the C++ streams' locale (std::locale::_S_initialize), built at the first stream"
    exit 1
fi
echo "startup probe: ok"
