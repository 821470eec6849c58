#!/usr/bin/env bash
# Every output is the same, byte for byte, whichever vector forms the
# processor offers: the runs are repeated with AVX-512, then AVX2 too,
# hidden from the program through glibc's tunables, which it asks. The
# forms without them are otherwise never run on a machine that has them.
# Without AVX2 the C library takes its plain sine and cosine instead of
# its FMA form, which differ in the last bit for a few of the sample's
# winds: the cross-validation file's doubles show it, so that file is
# compared with AVX-512 hidden only.
#   processor_forms_test.sh OBSGRID REPORT
set -u
program=$(realpath "$1")
report=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$program" obsgrid  # one path, which the files name
cp "$report" report.txt

hidden=(
    ""
    "glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX512CD,-AVX512DQ,-AVX512VL"
    "glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX512CD,-AVX512DQ,-AVX512VL,-AVX2,-AVX,-FMA"
)
runs=(
    ""
    "--exclude-missing --netcdf n.nc --month 2024-07"
    "--method kriging --trend --netcdf n.nc --month 2024-07"
    "--raster r.nc --resolution 0.02 --month 2024-07"
    "--method kriging --raster r.nc --resolution 0.1 --month 2024-07"
    "--exclude-missing --cross-validate cv.csv"
)
failures=0
for i in "${!runs[@]}"; do
    for k in "${!hidden[@]}"; do
        mkdir -p "$k"
        # shellcheck disable=SC2086
        (cd "$k" && GLIBC_TUNABLES=${hidden[$k]} ../obsgrid ${runs[$i]} ../report.txt g.vtk \
            > stdout.txt 2> stderr.txt) || { echo "FAILED: run '${runs[$i]}' with '${hidden[$k]}'"; failures=$((failures + 1)); }
    done
    for k in 1 2; do
        for file in 0/*; do
            name=${file#0/}
            [ "$k" = 2 ] && [ "$name" = cv.csv ] && continue
            if ! cmp -s "$file" "$k/$name"; then
                echo "FAILED: '${runs[$i]}': $name differs with ${hidden[$k]}"
                failures=$((failures + 1))
            fi
        done
    done
    rm -rf 0 1 2
done
[ "$failures" -eq 0 ] && echo "processor forms: the same bytes in every form"
exit $((failures > 0))
