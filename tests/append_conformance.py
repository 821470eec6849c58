"""--append as users meet it: months added to the grid, station and raster
files hold, bit for bit, what separate runs of each month write; what may
not be appended is refused with the file as it was; the history's room;
two runs at once; SIGKILL at random moments, a full disk and a read-only
file; and the record in xarray, CDO, NCO and VTK's reader (ParaView's).
   python3 append_conformance.py OBSGRID"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

import netCDF4
import numpy as np
import xarray as xr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, report  # noqa: E402
import independent_conversion as ref  # noqa: E402

OPTION = {"grid": "--netcdf", "station": "--station-netcdf", "raster": "--raster"}
# Months of different lengths, with a gap (August) between the second and the third.
MONTHS = [("2026-06", 30), ("2026-07", 31), ("2026-09", 29)]
HISTORY_ROOM = 4096


def run(args, cwd, **kwargs):
    return subprocess.run(args, cwd=cwd, capture_output=True, timeout=120, **kwargs)


def write_reports(work):
    for month, days in MONTHS:
        with open(os.path.join(work, month + ".txt"), "wb") as f:
            f.write(ref.clean_report(days))


def append_args(obsgrid, month, extra=()):
    return [obsgrid, "--append", "--netcdf", "grid.nc", "--station-netcdf", "station.nc",
            "--raster", "raster.nc", "--resolution", "0.2", *extra, "--month", month,
            month + ".txt", month + ".vtk"]


def values(path):
    with netCDF4.Dataset(path) as ds:
        ds.set_auto_mask(False)
        return {name: (v.dimensions, np.asarray(v[:])) for name, v in ds.variables.items()}


def check_holds(record, separate, name):
    """The record holds the separate files' months one after the other, bit for bit."""
    held = values(record)
    at = 0
    for path in separate:
        month = values(path)
        days = len(month["time"][1])
        for variable, (dims, data) in month.items():
            if variable not in held:
                check(False, f"{name}: {variable} missing")
                continue
            part = held[variable][1][at:at + days] if dims[:1] == ("time",) else held[variable][1]
            check(part.tobytes() == data.tobytes(), f"{name}: {variable} of {path} differs")
        at += days
    check(at == len(held["time"][1]), f"{name}: {len(held['time'][1])} days, not {at}")


def ncdump_reads(path):
    return subprocess.run(["ncdump", path], capture_output=True).returncode == 0


def separate_runs(obsgrid, work, epoch, options=()):
    """Each month alone, counted from the record's epoch."""
    for month, _ in MONTHS:
        result = run([obsgrid, *options, "--netcdf", month + "-grid.nc", "--station-netcdf",
                      month + "-station.nc", "--raster", month + "-raster.nc", "--resolution",
                      "0.2", "--epoch", epoch, "--month", month, month + ".txt", "sep.vtk"], work)
        check(result.returncode == 0, f"separate {month}: {result.stderr}")


def check_growth(obsgrid, work):
    write_reports(work)
    for k, (month, days) in enumerate(MONTHS):
        extra = ["--epoch", "2026-06-01"] if k == 1 else []  # an --epoch that agrees
        result = run(append_args(obsgrid, month, extra), work)
        check(result.returncode == 0, f"append {month}: {result.stderr}")
        for kind in OPTION:
            with netCDF4.Dataset(os.path.join(work, kind + ".nc")) as ds:
                check(ds.obsgrid_file == kind, f"{kind}: obsgrid_file {ds.obsgrid_file}")
                check(len(ds.history) == HISTORY_ROOM, f"{kind}: history of {len(ds.history)}")
                lines = ds.history.rstrip(" ").split("\n")
                check([line[:9] for line in lines] == [m + ": " for m, _ in MONTHS[:k + 1]],
                      f"{kind}: history lines {lines}")
                check(lines[-1].endswith(" ".join(append_args(obsgrid, month, extra)[:-2] +
                                                  [month + ".txt", month + ".vtk"])),
                      f"{kind}: the history's last line {lines[-1]!r}")
    separate_runs(obsgrid, work, "2026-06-01")
    for kind in OPTION:
        check_holds(os.path.join(work, kind + ".nc"),
                    [os.path.join(work, f"{m}-{kind}.nc") for m, _ in MONTHS], kind)
        check(ncdump_reads(os.path.join(work, kind + ".nc")), f"{kind}: ncdump fails")
    # The grid file is the same as without --append.
    plain = run([obsgrid, "2026-09.txt", "plain.vtk"], work)
    with open(os.path.join(work, "plain.vtk"), "rb") as a, open(os.path.join(work, "2026-09.vtk"), "rb") as b:
        check(plain.returncode == 0 and a.read() == b.read(), "the grid file differs under --append")


def check_methods(obsgrid, work):
    """Kriging's standard errors and variograms, and the trend, are appended as
    every other variable is; the method is checked, the month's variogram is not."""
    write_reports(work)
    options = ["--method", "kriging", "--trend", "--exclude-missing"]
    for month, _ in MONTHS:
        result = run(append_args(obsgrid, month, options), work)
        check(result.returncode == 0, f"kriging {month}: {result.stderr}")
    separate_runs(obsgrid, work, "2026-06-01", options)
    for kind in OPTION:
        path = os.path.join(work, kind + ".nc")
        with netCDF4.Dataset(path) as ds:
            # The station file holds the observations as read, whatever the method.
            check(ds.obsgrid_options == ("none" if kind == "station" else
                                         "--exclude-missing --method kriging --trend"),
                  f"{kind}: obsgrid_options {ds.obsgrid_options}")
            if kind != "station":
                check("AirTempStandardError" in ds.variables and "AirTempVariogram" in ds.variables,
                      f"{kind}: no kriging variables")
        check_holds(path, [os.path.join(work, f"{m}-{kind}.nc") for m, _ in MONTHS], f"kriging {kind}")


def check_refusals(obsgrid, work):
    """Every refusal leaves every file as it was, and says what differs."""
    write_reports(work)
    result = run(append_args(obsgrid, "2026-07"), work)
    check(result.returncode == 0, f"the first append: {result.stderr}")
    shutil.copy(os.path.join(work, "grid.nc"), os.path.join(work, "renamed.nc"))
    with open(os.path.join(work, "grid.nc"), "rb") as f:
        original = f.read()
    with open(os.path.join(work, "not-append.nc"), "wb") as f:
        pass
    plain = run([obsgrid, "--netcdf", "plain.nc", "--month", "2026-06", "2026-06.txt", "p.vtk"], work)
    check(plain.returncode == 0, "a plain file")
    with open(os.path.join(work, "text.nc"), "w") as f:
        f.write("not a netCDF file\n")
    # A header whose variable AirTemp is named otherwise: found only after the month is computed.
    with open(os.path.join(work, "renamed.nc"), "r+b") as f:
        data = f.read()
        f.seek(data.index(b"AirTemp\0"))
        f.write(b"AirTemq")
    with open(os.path.join(work, "cut.nc"), "wb") as f:
        f.write(original[:-100])
    base = ["--month", "2026-09", "2026-09.txt", "refused.vtk"]
    cases = [
        (["--netcdf", "grid.nc", "--month", "2026-07", "2026-07.txt", "refused.vtk"], "grid.nc",
         "2026-07 does not come after its last day, 2026-07-31"),
        (["--netcdf", "grid.nc", "--month", "2026-06", "2026-06.txt", "refused.vtk"], "grid.nc",
         "2026-06 does not come after its last day, 2026-07-31"),
        (["--exclude-missing", "--netcdf", "grid.nc"] + base, "grid.nc",
         "its values were made with the options none, this run's with --exclude-missing"),
        (["--exclude-missing", "--raster", "raster.nc", "--resolution", "0.2"] + base, "raster.nc",
         "its values were made with the options none, this run's with --exclude-missing"),
        (["--method", "kriging", "--netcdf", "grid.nc"] + base, "grid.nc",
         # kriging and the trend grid valid observations only: --exclude-missing is implied
         "its values were made with the options none, this run's with --exclude-missing --method kriging"),
        (["--trend", "--raster", "raster.nc", "--resolution", "0.2"] + base, "raster.nc",
         "its values were made with the options none, this run's with --exclude-missing --trend"),
        (["--units", "si", "--station-netcdf", "station.nc"] + base, "station.nc",
         "its values were made with the options none, this run's with --units si"),
        (["--station-netcdf", "grid.nc"] + base, "grid.nc",
         "it is a file of --netcdf, not of --station-netcdf"),
        (["--raster", "station.nc"] + base, "station.nc",
         "it is a file of --station-netcdf, not of --raster"),
        (["--raster", "raster.nc"] + base, "raster.nc",
         "its resolution is 0.2 degrees, this run's 0.05"),
        (["--netcdf", "grid.nc", "--epoch", "2026-01-01"] + base, "grid.nc",
         "its times count from 2026-07-01, --epoch from 2026-01-01"),
        (["--netcdf", "plain.nc"] + base, "plain.nc",
         "it was not made by obsgrid --append, so it has no room for appends; it is left as it is"),
        (["--netcdf", "not-append.nc"] + base, "not-append.nc",
         "it is not a NetCDF file in the classic format"),
        (["--netcdf", "text.nc"] + base, "text.nc", "it is not a NetCDF file in the classic format"),
        (["--netcdf", "cut.nc"] + base, "cut.nc", "it is shorter than its record count says"),
        (["--netcdf", "renamed.nc"] + base, "renamed.nc",
         "this run has the variable AirTemp, which it lacks"),
        # The first file is fine; the second refuses, and the first is left as it was too.
        (["--netcdf", "grid.nc", "--station-netcdf", "grid.nc"] + base, None, None),
        (["--netcdf", "grid.nc", "--raster", "raster.nc"] + base, "raster.nc",
         "its resolution is 0.2 degrees, this run's 0.05"),
    ]
    for args, path, reason in cases:
        before = {name: open(os.path.join(work, name), "rb").read() for name in os.listdir(work)}
        result = run([obsgrid, "--append"] + args, work)
        name = " ".join(args)
        after = {name: open(os.path.join(work, name), "rb").read() for name in os.listdir(work)}
        check(result.returncode == 255, f"{name}: status {result.returncode}")
        if reason is not None:
            message = f"Error:  Unable to append to files\nCannot append to {path}: {reason}\n"
            check(result.stderr.decode().endswith(message), f"{name}: {result.stderr!r}")
            check(result.stdout == b"", f"{name}: {result.stdout!r}")
        check(before == after, f"{name}: the folder changed: "
              + str(sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))))


def check_damaged_headers(obsgrid, work):
    """Random bytes of a record's header changed: the run appends or refuses,
    never crashes, and a refused file is left as it was."""
    write_reports(work)
    result = run([obsgrid, "--append", "--netcdf", "good.nc", "--month", "2026-06", "2026-06.txt",
                  "g.vtk"], work)
    check(result.returncode == 0, f"damaged: the first month: {result.stderr}")
    with open(os.path.join(work, "good.nc"), "rb") as f:
        good = f.read()
    rng = random.Random(4)
    statuses = {}
    for k in range(60):
        damaged = bytearray(good)
        for _ in range(rng.randint(1, 4)):
            # Mostly the header's numbers and names before the history's blanks.
            at = rng.randrange(0, 1200) if rng.random() < 0.8 else rng.randrange(0, 9000)
            damaged[at] = rng.randrange(256)
        path = os.path.join(work, "damaged.nc")
        with open(path, "wb") as f:
            f.write(damaged)
        result = run([obsgrid, "--append", "--netcdf", "damaged.nc", "--month", "2026-07",
                      "2026-07.txt", "g.vtk"], work)
        statuses[result.returncode] = statuses.get(result.returncode, 0) + 1
        check(result.returncode in (0, 255), f"damaged {k}: status {result.returncode} {result.stderr[-300:]}")
        if result.returncode == 255:
            with open(path, "rb") as f:
                check(f.read() == bytes(damaged), f"damaged {k}: a refused file changed")
    check(statuses.get(255, 0) > 0, f"damaged: never refused: {statuses}")


def check_history_room(obsgrid, work):
    """A long command line fills the history; the last line then says so."""
    long_name = "r" * 200 + ".txt"
    with open(os.path.join(work, long_name), "wb") as f:
        f.write(ref.clean_report(1))
    for k in range(24):
        month = f"{2000 + k // 12:04d}-{k % 12 + 1:02d}"
        result = run([obsgrid, "--append", "--netcdf", "grid.nc", "--month", month, long_name,
                      "g.vtk"], work)
        check(result.returncode == 0, f"history {month}: {result.stderr}")
    with netCDF4.Dataset(os.path.join(work, "grid.nc")) as ds:
        check(len(ds["time"]) == 24, f"history: {len(ds['time'])} days")
        check(len(ds.history) == HISTORY_ROOM, f"history of {len(ds.history)} bytes")
        lines = ds.history.rstrip(" ").split("\n")
        check(lines[-1] == "(later appends are not listed: no room)", f"history ends {lines[-1]!r}")
        # How many lines fit depends on the command line's length, the
        # program's path included: the months listed are the first ones, in order.
        listed = [line[:9] for line in lines[:-1]]
        months = [f"{2000 + k // 12:04d}-{k % 12 + 1:02d}: " for k in range(24)]
        check(1 <= len(listed) < 24 and listed == months[:len(listed)],
              f"history lines {[line[:9] for line in lines]}")


def check_at_once(obsgrid, work):
    """Two runs at once on one record: serialised by the lock; a month is
    never lost, and the same month twice is refused once."""
    write_reports(work)
    for round_ in range(4):
        for name in os.listdir(work):
            if name.endswith(".nc"):
                os.remove(os.path.join(work, name))
        same = round_ % 2 == 0
        months = ["2026-07", "2026-07"] if same else ["2026-06", "2026-07"]
        runs = [subprocess.Popen([obsgrid, "--append", "--raster", "raster.nc", "--month", m,
                                  m + ".txt", f"{k}.vtk"], cwd=work, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE) for k, m in enumerate(months)]
        outcomes = [(p.wait(timeout=120), p.stderr.read().decode()) for p in runs]
        statuses = sorted(status for status, _ in outcomes)
        with netCDF4.Dataset(os.path.join(work, "raster.nc")) as ds:
            days = len(ds["time"])
        if same:
            check(statuses == [0, 255] and days == 31, f"the same month twice: {outcomes}, {days} days")
            check(any("2026-07 does not come after its last day, 2026-07-31" in e for _, e in outcomes),
                  f"the same month twice: {outcomes}")
        else:
            # June then July: both; July first: June is refused as earlier, and July stays.
            check((statuses == [0, 0] and days == 61) or (statuses == [0, 255] and days == 31),
                  f"two months at once: {outcomes}, {days} days")


def check_name_taken(obsgrid, work):
    """A file that appears at the name while a run that would create it is
    writing its content: the run appends to it instead of replacing it."""
    write_reports(work)
    args = [obsgrid, "--append", "--raster", "raster.nc", "--resolution", "0.01"]
    first = run(args[:3] + ["made.nc"] + args[4:] + ["--month", "2026-06", "2026-06.txt", "g.vtk"], work)
    check(first.returncode == 0, f"name taken: the first month: {first.stderr}")
    started = time.monotonic()
    alone = run(args + ["--month", "2026-07", "2026-07.txt", "g.vtk"], work)
    duration = time.monotonic() - started
    check(alone.returncode == 0, f"name taken: a run alone: {alone.stderr}")
    run([obsgrid, "--raster", "june.nc", "--resolution", "0.01", "--month", "2026-06",
         "2026-06.txt", "s.vtk"], work)
    run([obsgrid, "--raster", "july.nc", "--resolution", "0.01", "--epoch", "2026-06-01",
         "--month", "2026-07", "2026-07.txt", "s.vtk"], work)
    outcomes = set()
    # The moment is a guess from a run alone: on a busy machine it may miss
    # the writing, so more moments are tried until one falls within it.
    for attempt, fraction in enumerate((0.5, 0.7, 0.85, 0.6, 0.4, 0.75, 0.3, 0.9)):
        if attempt >= 3 and 61 in outcomes:
            break
        os.remove(os.path.join(work, "raster.nc"))
        process = subprocess.Popen(args + ["--month", "2026-07", "2026-07.txt", "g.vtk"], cwd=work,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(fraction * duration)
        os.link(os.path.join(work, "made.nc"), os.path.join(work, "taken.nc"))
        os.rename(os.path.join(work, "taken.nc"), os.path.join(work, "raster.nc"))
        status = process.wait(timeout=120)
        check(status == 0, f"name taken at {fraction}: {process.stderr.read()}")
        path = os.path.join(work, "raster.nc")
        with netCDF4.Dataset(path) as ds:
            days = len(ds["time"])
        # Appended to the file that appeared, or created before it appeared (and then replaced by it).
        check(days in (30, 61), f"name taken at {fraction}: {days} days")
        if days == 61:
            check_holds(path, [os.path.join(work, "june.nc"), os.path.join(work, "july.nc")],
                        f"name taken at {fraction}")
        outcomes.add(days)
        os.remove(os.path.join(work, "made.nc"))
        shutil.copy(path, os.path.join(work, "made.nc")) if days == 30 else None
        if days == 61:
            first = run(args[:3] + ["made.nc"] + args[4:] + ["--month", "2026-06", "2026-06.txt",
                                                             "g.vtk"], work)
    check(61 in outcomes, f"name taken: never appended to the file that appeared: {outcomes}")


def check_kill(obsgrid, work):
    """SIGKILL, SIGTERM and SIGINT at random moments of an append: the file
    always reads, and holds the old month or both, bit for bit."""
    write_reports(work)
    args = [obsgrid, "--append", "--raster", "raster.nc", "--resolution", "0.05"]
    result = run(args + ["--month", "2026-06", "2026-06.txt", "g.vtk"], work)
    check(result.returncode == 0, f"kill: the first month: {result.stderr}")
    for month, _ in MONTHS[:2]:
        run([obsgrid, "--raster", month + ".nc", "--resolution", "0.05", "--epoch", "2026-06-01",
             "--month", month, month + ".txt", "sep.vtk"], work)
    base = os.path.join(work, "base.nc")
    shutil.copy(os.path.join(work, "raster.nc"), base)
    started = time.monotonic()
    whole = run(args + ["--month", "2026-07", "2026-07.txt", "g.vtk"], work)
    duration = time.monotonic() - started
    check(whole.returncode == 0, f"kill: a whole append: {whole.stderr}")
    rng = random.Random(22)
    counts = {1: 0, 2: 0}
    # 50 times SIGKILL, then SIGTERM and SIGINT, which wait while the append is committed.
    signals = [signal.SIGKILL] * 50 + [signal.SIGTERM, signal.SIGINT] * 5
    for k, sent in enumerate(signals):
        shutil.copy(base, os.path.join(work, "raster.nc"))
        process = subprocess.Popen(args + ["--month", "2026-07", "2026-07.txt", "g.vtk"], cwd=work,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0.3, 1.1) * duration)
        process.send_signal(sent)
        status = process.wait()
        check(status in (0, -sent), f"kill {k}: status {status} after signal {sent}")
        path = os.path.join(work, "raster.nc")
        check(ncdump_reads(path), f"kill {k}: ncdump cannot read the file")
        with netCDF4.Dataset(path) as ds:
            days = len(ds["time"])
        months = 1 if days == 30 else 2 if days == 61 else None
        check(months is not None, f"kill {k}: the file holds {days} days")
        if months is None:
            continue
        counts[months] += 1
        check_holds(path, [os.path.join(work, m + ".nc") for m, _ in MONTHS[:months]], f"kill {k}")
        if k % 10 == 0 and months == 1:
            # Whatever a killed run left past the end, the next append is whole.
            again = run(args + ["--month", "2026-07", "2026-07.txt", "g.vtk"], work)
            check(again.returncode == 0, f"kill {k}: the append after: {again.stderr}")
            check_holds(path, [os.path.join(work, m + ".nc") for m, _ in MONTHS[:2]],
                        f"kill {k}, appended again")
    print(f"signals: {counts[1]} times the old month, {counts[2]} times both")


def check_full_and_read_only(obsgrid, work):
    """A full disk and a read-only file: refused, the file as it was."""
    write_reports(work)
    if os.geteuid() != 0:
        print("full disk: skipped, mounting a small file system needs root")
    else:
        disk = os.path.join(work, "small")
        os.makedirs(disk)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2500k", "tmpfs", disk], check=True)
        try:
            shutil.copy(os.path.join(work, "2026-06.txt"), disk)
            shutil.copy(os.path.join(work, "2026-07.txt"), disk)
            args = [obsgrid, "--append", "--raster", "raster.nc", "--resolution", "0.1"]
            first = run(args + ["--month", "2026-06", "2026-06.txt", "/dev/null"], disk)
            check(first.returncode == 0, f"full disk: the first month: {first.stderr}")
            with open(os.path.join(disk, "raster.nc"), "rb") as f:
                before = f.read()
            full = run(args + ["--month", "2026-07", "2026-07.txt", "/dev/null"], disk)
            with open(os.path.join(disk, "raster.nc"), "rb") as f:
                check(f.read() == before, "full disk: the file changed")
            check(full.returncode == 255 and b"No space left on device" in full.stderr,
                  f"full disk: {full.returncode} {full.stderr}")
        finally:
            subprocess.run(["umount", disk], check=True)
    run([obsgrid, "--append", "--netcdf", "grid.nc", "--month", "2026-06", "2026-06.txt", "g.vtk"], work)
    path = os.path.join(work, "grid.nc")
    os.chmod(path, 0o444)
    with open(path, "rb") as f:
        before = f.read()
    command = [obsgrid, "--append", "--netcdf", "grid.nc", "--month", "2026-07", "2026-07.txt", "g.vtk"]
    if os.geteuid() == 0:
        # Root writes any file: the run is made as nobody, from a copy nobody may run.
        os.chmod(work, 0o777)
        program = os.path.join(work, "obsgrid")
        shutil.copy(obsgrid, program)
        os.chmod(program, 0o755)
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program] + command[1:]
    result = run(command, work)
    with open(path, "rb") as f:
        check(f.read() == before, "read-only: the file changed")
    check(result.returncode == 255 and result.stdout == b"Error:  Unable to open files\n"
          and result.stderr.endswith(b"Cannot create grid.nc: Permission denied\n"),
          f"read-only: {result.returncode} {result.stdout} {result.stderr}")


def check_tools(obsgrid, work):
    """The record in the tools: every date in xarray, CDO's monmean, mergetime
    and timmean, NCO's ncks, and every day in VTK's reader."""
    write_reports(work)
    for month, _ in MONTHS:
        result = run(append_args(obsgrid, month), work)
        check(result.returncode == 0, f"tools {month}: {result.stderr}")
    days = sum(d for _, d in MONTHS)
    record = os.path.join(work, "grid.nc")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with xr.open_dataset(record) as ds:
            dates = [str(t)[:10] for t in ds.time.values]
    expected = [f"{m}-{d + 1:02d}" for m, n in MONTHS for d in range(n)]
    check(dates == expected, f"xarray's dates {dates[:3]}...{dates[-3:]}")
    cdo = lambda *a: subprocess.run(["cdo", "-s", *a], capture_output=True, text=True, timeout=120)  # noqa: E731
    monthly = os.path.join(work, "monmean.nc")
    result = cdo("monmean", record, monthly)
    check(result.returncode == 0, f"cdo monmean: {result.stderr}")
    with netCDF4.Dataset(record) as ds, netCDF4.Dataset(monthly) as means:
        air = np.asarray(ds["AirTemp"][:], dtype=np.float64)
        at = 0
        check(len(means["time"]) == len(MONTHS), f"cdo monmean: {len(means['time'])} months")
        for k, (_, n) in enumerate(MONTHS):
            mean = air[at:at + n].mean(axis=0)
            check(np.allclose(means["AirTemp"][k], mean, rtol=1e-5), f"cdo monmean of month {k}")
            at += n
        whole = air.mean(axis=0)
    mean = os.path.join(work, "timmean.nc")
    result = cdo("timmean", record, mean)
    check(result.returncode == 0, f"cdo timmean: {result.stderr}")
    if result.returncode == 0:
        with netCDF4.Dataset(mean) as ds:
            check(np.allclose(ds["AirTemp"][0], whole, rtol=1e-5), "cdo timmean over the record")
    separate_runs(obsgrid, work, "2026-06-01")
    merged = os.path.join(work, "merged.nc")
    result = cdo("mergetime", record, os.path.join(work, "2026-09-grid.nc"), merged)
    check(result.returncode == 0, f"cdo mergetime: {result.stderr}")
    steps = cdo("ntime", merged).stdout.split()
    # The same days twice are kept once or twice depending on CDO's version; never fewer.
    check(steps and int(steps[0]) >= days, f"cdo mergetime: {steps} steps")
    first = os.path.join(work, "first-month.nc")
    result = subprocess.run(["ncks", "-O", "-d", f"time,0,{MONTHS[0][1] - 1}", record, first],
                            capture_output=True, text=True)
    check(result.returncode == 0, f"ncks: {result.stderr}")
    if result.returncode == 0:
        with netCDF4.Dataset(first) as a, netCDF4.Dataset(os.path.join(work, "2026-06-grid.nc")) as b:
            check(np.array_equal(a["AirTemp"][:], b["AirTemp"][:]), "ncks: the first month")
    # The last month taken out as the README says, and appended again.
    trimmed = os.path.join(work, "trimmed.nc")
    kept = MONTHS[0][1] + MONTHS[1][1]
    result = subprocess.run(["ncks", "-O", "-h", "-d", f"time,0,{kept - 1}", record, trimmed],
                            capture_output=True, text=True)
    check(result.returncode == 0, f"ncks taking a month out: {result.stderr}")
    again = run([obsgrid, "--append", "--netcdf", "trimmed.nc", "--month", MONTHS[2][0],
                 MONTHS[2][0] + ".txt", "again.vtk"], work)
    check(again.returncode == 0, f"appending after ncks: {again.stderr}")
    with netCDF4.Dataset(trimmed) as a, netCDF4.Dataset(record) as b:
        check(all(np.array_equal(a[v][:], b[v][:]) for v in b.variables),
              "appending after ncks gives another record")
    try:
        import vtk
    except ImportError:
        check(False, "VTK's Python module is missing: install python3-vtk9")
        return
    vtk.vtkObject.GlobalWarningDisplayOff()
    reader = vtk.vtkNetCDFCFReader()
    reader.SetFileName(record)
    reader.UpdateInformation()
    info = reader.GetOutputInformation(0)
    key = vtk.vtkStreamingDemandDrivenPipeline.TIME_STEPS()
    steps = [info.Get(key, k) for k in range(info.Length(key))] if info.Has(key) else []
    with netCDF4.Dataset(record) as ds:
        times = list(ds["time"][:])
        air = np.asarray(ds["AirTemp"][:])
    check(steps == times, f"VTK's time steps {steps[:3]}...")
    from vtk.util.numpy_support import vtk_to_numpy
    for k in (0, MONTHS[0][1], len(times) - 1):
        reader.UpdateTimeStep(times[k])
        shown = vtk_to_numpy(reader.GetOutput().GetCellData().GetArray("AirTemp"))
        check(np.array_equal(shown, air[k].ravel()), f"VTK's AirTemp on day {k}")


def main():
    obsgrid = os.path.abspath(sys.argv[1])
    only = sys.argv[2:]
    checks = [check_growth, check_methods, check_refusals, check_damaged_headers, check_history_room, check_at_once, check_name_taken,
              check_kill,
              check_full_and_read_only, check_tools]
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        for c in checks:
            if only and c.__name__ not in only:
                continue
            work = os.path.join(tmp, c.__name__)
            os.makedirs(work)
            c(obsgrid, work)
    return report("append conformance")


if __name__ == "__main__":
    sys.exit(main())
