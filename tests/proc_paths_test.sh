#!/usr/bin/env bash
# Paths through /proc and /dev, which the kernel resolves: at process ids
# with every leading digit (each run in a new pid namespace whose next id
# is chosen), the report through /dev/stdin is never written over, an
# output on /dev/stdout goes through descriptor 1 at its offset, and
# /proc/self/cwd is the working folder.
#   proc_paths_test.sh OBSGRID REPORT
set -u
program=$(realpath "$1")
report=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$report" r.txt
"$program" r.txt expected.vtk 2>/dev/null || { echo "the plain run failed"; exit 1; }
if ! unshare --user --map-root-user --pid --fork --mount-proc true 2>/dev/null; then
    echo "skipped: this machine gives no new pid namespace (unshare --user --pid)"
    exit 77
fi

failures=0
check() {  # description, then a command that must succeed
    local what=$1
    shift
    if ! "$@"; then
        echo "FAILED at pid $pid: $what"
        failures=$((failures + 1))
    fi
}

# Runs a shell command as a process with id $pid in a new pid namespace.
at_pid() {
    unshare --user --map-root-user --pid --fork --mount-proc \
        sh -c "echo $((pid - 1)) > /proc/sys/kernel/ns_last_pid && sh -c \"\$0\"" "$1"
}

for digit in 1 2 3 4 5 6 7 8 9; do
    pid=$((digit * 1000 + 234))
    name=proc-paths-test-$$-$digit.vtk  # never at the root before
    rm -f out.vtk "$name" log stationLocations.vtk
    cp "$report" r.txt

    at_pid "\"$program\" /dev/stdin r.txt < r.txt 2>err; echo \$? > status"
    check "/dev/stdin as the report and the report as the output is refused" \
        grep -qx 'Error:  Output file is the input file' err
    check "status -1 for it" grep -qx 255 status
    check "the report untouched" cmp -s r.txt "$report"

    at_pid "\"$program\" /proc/self/fd/0 r.txt < r.txt 2>err; echo \$? > status"
    check "/proc/self/fd/0 as the report is refused the same way" \
        grep -qx 'Error:  Output file is the input file' err
    check "the report untouched" cmp -s r.txt "$report"

    echo "earlier line" > log
    at_pid "echo \$\$ > shellpid; \"$program\" r.txt /dev/stdout >> log 2>err; echo \$? > status"
    check "the shell ran at the chosen pid" grep -qx "$((pid))" shellpid
    check "/dev/stdout appended to: status 0" grep -qx 0 status
    check "/dev/stdout appended to at its offset" \
        cmp -s log <(echo "earlier line"; cat expected.vtk)

    at_pid "\"$program\" r.txt /dev/fd/1 > out.vtk 2>err; echo \$? > status"
    check "/dev/fd/1 written: status 0" grep -qx 0 status
    check "/dev/fd/1 holds the grid" cmp -s out.vtk expected.vtk

    at_pid "\"$program\" r.txt /proc/self/cwd/$name 2>err; echo \$? > status"
    check "/proc/self/cwd/NAME written: status 0" grep -qx 0 status
    check "/proc/self/cwd/NAME is the working folder's NAME" cmp -s "$name" expected.vtk
    check "nothing written at the root" test ! -e "/$name"
    rm -f "/$name"
done

# A descriptor the run did not inherit is no output, whichever the program
# itself holds at that number; one it inherited is written through.
pid=none
echo earlier > stationLocations.vtk
for n in 3 4 5 6 7 8 9 10 11 12; do
    rm -f g.vtk m.nc
    (
        for k in 3 4 5 6 7 8 9 10 11 12; do eval "exec $k>&-"; done
        "$program" --netcdf /dev/fd/$n --month 2026-07 r.txt g.vtk > out 2> err
        echo $? > status
    )
    check "/dev/fd/$n not inherited: status -1" grep -qx 255 status
    check "/dev/fd/$n not inherited: cannot be opened" grep -qx 'Error:  Unable to open files' out
    check "/dev/fd/$n not inherited: the line says so" grep -q "^Cannot create /dev/fd/$n: " err
    check "/dev/fd/$n not inherited: the grid file empty" test ! -s g.vtk
    check "/dev/fd/$n not inherited: the station file as it was" grep -qx earlier stationLocations.vtk
done
"$program" --cross-validate cv.csv r.txt /dev/stdout > out.vtk 2> err
check "standard output carrying the grid holds the grid alone" cmp -s out.vtk expected.vtk
check "and the cross-validation summary goes to standard error" test -s err
rm -f m5.nc
"$program" --netcdf /dev/fd/5 --month 2026-07 r.txt g.vtk 5> m5.nc 2> err
check "an inherited /dev/fd/5 is written through" test "$(head -c 3 m5.nc)" = CDF
check "an inherited /dev/fd/5: the grid whole" cmp -s g.vtk expected.vtk

[ "$failures" -eq 0 ] && echo "all /proc and /dev forms resolved at every leading digit"
[ "$failures" -eq 0 ]
