"""Earth-orientation files: damaged files are refused naming the file and the line, and leave the
constants loaded before in force; line ends do not matter; reloading frees replaced tables.

Loading a file changes the process for good, so each test runs its loads in a fresh interpreter.
The expected values are read from the rows of the real files themselves."""

import json
import os

import pytest

from conftest import data_file, run_python

LOADER = """
    import json
    from vastorin.exceptions import SAALError
    from vastorin.saal import time_func_interface as tfi
    cases = CASES
    def ut1_minus_utc(days):
        return (tfi.ds50_utc_to_ut1(days) - days) * 86400
    results = []
    for path, days in cases:
        try:
            tfi.load_time_constants(path)
            error = None
        except SAALError as e:
            error = str(e)
        results.append({"error": error, "ut1_minus_utc": [ut1_minus_utc(d) for d in days]})
    print(json.dumps(results))
"""


def load_in_order(cases):
    """Loads each (path, [ds50 days]) in turn in one fresh process; per case the error text (or
    None) and UT1-UTC in seconds at the days after it (to 1e-6 s: the difference of two day
    counts near 27,000 keeps about 0.3 microseconds)."""
    cases = [(str(path), days) for path, days in cases]
    result = run_python(LOADER.replace("CASES", repr(cases)))
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def ds50(mjd):
    return mjd - 33281.0


# ---------------------------------------------------------------------------------------------
# IERS finals: a slice of the real file, its last rows without values as at the real file's end.

@pytest.fixture
def finals(tmp_path):
    lines = data_file("finals2000A.all").read_text().splitlines()
    with_values = [i for i, line in enumerate(lines) if line[58:68].strip()]
    end = with_values[-1] + 1
    rows = lines[end - 300:end + 5]  # 300 rows with values, then 5 days without
    return tmp_path, rows


def finals_value(row):
    return ds50(float(row[7:15])), float(row[58:68])


def replace_columns(row, first, text):
    """The row with `text` written from 1-based column `first` on."""
    return row[:first - 1] + text + row[first - 1 + len(text):]


def test_finals_damage_is_refused_naming_the_line(finals):
    tmp_path, rows = finals
    good = tmp_path / "good.all"
    good.write_text("\n".join(rows) + "\n")
    probe_day, probe_value = finals_value(rows[150])
    last_day, last_value = finals_value(rows[299])
    blank = [i for i, row in enumerate(rows) if not row[58:68].strip()][0]
    damaged = {  # name: (rows, 1-based line the error names)
        "cut inside the last value": (rows[:299] + [rows[299][:64]], 300),
        "cut before the last value": (rows[:299] + [rows[299][:30]], 300),
        "unreadable x": (rows[:10] + [replace_columns(rows[10], 19, " 0.1x3456")] + rows[11:], 11),
        "unreadable UT1-UTC": (rows[:20] + [replace_columns(rows[20], 59, "-0.1.34567")] + rows[21:], 21),
        "unreadable MJD": (rows[:5] + [replace_columns(rows[5], 8, "5x000.00")] + rows[6:], 6),
        "a day missing": (rows[:40] + rows[41:], 41),
        "a day twice": (rows[:40] + [rows[39]] + rows[40:], 41),
        "a day back": (rows[:40] + [rows[41], rows[40]] + rows[42:], 41),
        "date not the MJD": (rows[:7] + [replace_columns(rows[7], 5, "29")] + rows[8:], 8),
        "y missing": (rows[:9] + [replace_columns(rows[9], 38, " " * 9)] + rows[10:], 10),
        "values after a day without": (rows[:blank + 1] + [rows[blank + 1][:15] + rows[0][15:]] + rows[blank + 2:],
                                       blank + 2),
        "fraction of a day": (rows[:3] + [replace_columns(rows[3], 8, rows[3][7:13] + "50")] + rows[4:], 4),
    }
    cases = [(good, [probe_day, last_day])]
    for name, (damaged_rows, _) in damaged.items():
        path = tmp_path / (name.replace(" ", "_") + ".all")
        path.write_text("\n".join(damaged_rows) + "\n")
        cases.append((path, [probe_day, last_day]))
    results = load_in_order(cases)
    assert results[0] == {"error": None, "ut1_minus_utc": [pytest.approx(probe_value, abs=1e-6),
                                                           pytest.approx(last_value, abs=1e-6)]}
    for (name, (_, line)), (path, _), result in zip(damaged.items(), cases[1:], results[1:]):
        assert result["error"] is not None and str(path) in result["error"], name
        assert f": line {line}: " in result["error"], (name, result["error"])
        # Nothing half-loaded: the good file's values stay in force.
        assert result["ut1_minus_utc"] == results[0]["ut1_minus_utc"], name


@pytest.mark.parametrize("line_end", ["\r", "\r\n", "\n"], ids=["CR", "CRLF", "LF"])
def test_every_line_end_reads_the_same(finals, line_end):
    tmp_path, rows = finals
    path = tmp_path / "finals.all"
    path.write_bytes((line_end.join(rows) + line_end).encode())
    days = [finals_value(rows[k])[0] for k in (0, 150, 299)]
    [result] = load_in_order([(path, days)])
    assert result["error"] is None
    assert result["ut1_minus_utc"] == pytest.approx([finals_value(rows[k])[1] for k in (0, 150, 299)], abs=1e-6)


# ---------------------------------------------------------------------------------------------
# CelesTrak EOP-All text: the real header, the last observed rows and the first predicted ones.

def celestrak_text(observed, predicted, header, extra=None):
    lines = [line for line in header if not line.startswith("NUM_")]
    lines += [f"NUM_OBSERVED_POINTS {len(observed)}", "BEGIN OBSERVED", *observed, "END OBSERVED", "",
              f"NUM_PREDICTED_POINTS {len(predicted)}", "BEGIN PREDICTED", *predicted, "END PREDICTED"]
    return lines


@pytest.fixture
def celestrak():
    lines = data_file("EOP-All.txt").read_text().splitlines()
    begin = lines.index("BEGIN OBSERVED")
    end = lines.index("END OBSERVED")
    predicted_at = lines.index("BEGIN PREDICTED")
    return lines[:begin], lines[end - 200:end], lines[predicted_at + 1:predicted_at + 31]


def test_celestrak_damage_is_refused_naming_the_line(tmp_path, celestrak):
    header, observed, predicted = celestrak
    good = celestrak_text(observed, predicted, header)
    first_row = good.index("BEGIN OBSERVED") + 2  # 1-based line of the first observed row
    row = observed[100]
    probe_day, probe_value = ds50(float(row.split()[3])), float(row.split()[6])

    def at(k, *inserted, drop=0):
        """The good lines with `inserted` placed before observed row k (dropping `drop` rows)."""
        i = first_row - 1 + k
        return good[:i] + list(inserted) + good[i + drop:]

    end_predicted = good.index("END PREDICTED")
    damaged = {
        "stray END OBSERVED": (at(50, "END OBSERVED"), first_row + 50),
        "BEGIN inside a block": (at(50, "BEGIN PREDICTED"), first_row + 50),
        "END of the other block": (at(50, "END PREDICTED"), first_row + 50),
        "row outside the blocks": (good[:first_row - 2] + [observed[0]] + good[first_row - 2:], first_row - 1),
        "a day missing": (at(60, drop=1), first_row + 60),
        "rows fewer than declared": (good[:first_row - 3] + [f"NUM_OBSERVED_POINTS {len(observed) + 1}"]
                                     + good[first_row - 2:], good.index("END OBSERVED") + 1),
        "row cut inside a field": (at(70, observed[70][:-1], drop=1), first_row + 70),
        "row cut short": (at(70, observed[70][:60], drop=1), first_row + 70),
        "unreadable UT1-UTC": (at(80, observed[80].replace(observed[80].split()[6],
                                                           observed[80].split()[6][:-1] + "x"), drop=1),
                               first_row + 80),
        "date not the MJD": (at(90, "1999" + observed[90][4:], drop=1), first_row + 90),
    }
    cases = [(tmp_path / "good.txt", [probe_day])]
    cases[0][0].write_text("\n".join(good) + "\n")
    for name, (lines, _) in damaged.items():
        path = tmp_path / (name.replace(" ", "_") + ".txt")
        path.write_text("\n".join(lines) + "\n")
        cases.append((path, [probe_day]))
    # Cut at a row boundary: the block is never closed; the error names the line that opened it.
    cut = tmp_path / "cut_at_a_row.txt"
    cut.write_text("\n".join(good[:end_predicted - 3]) + "\n")
    cases.append((cut, [probe_day]))
    damaged["cut at a row"] = (None, good.index("BEGIN PREDICTED") + 1)

    results = load_in_order(cases)
    assert results[0] == {"error": None, "ut1_minus_utc": [pytest.approx(probe_value, abs=1e-6)]}
    for (name, (_, line)), (path, _), result in zip(damaged.items(), cases[1:], results[1:]):
        assert result["error"] is not None and str(path) in result["error"], name
        assert f"line {line}" in result["error"], (name, result["error"])
        assert result["ut1_minus_utc"] == results[0]["ut1_minus_utc"], name


def test_celestrak_line_ends(tmp_path, celestrak):
    header, observed, predicted = celestrak
    text = celestrak_text(observed, predicted, header)
    row = predicted[10].split()
    days, value = ds50(float(row[3])), float(row[6])
    cases = []
    for name, end in (("cr", "\r"), ("crlf", "\r\n")):
        path = tmp_path / f"{name}.txt"
        path.write_bytes((end.join(text) + end).encode())
        cases.append((path, [days]))
    for result in load_in_order(cases):
        assert result["error"] is None
        assert result["ut1_minus_utc"] == [pytest.approx(value, abs=1e-6)]


# ---------------------------------------------------------------------------------------------
# CelesTrak EOP-All CSV: the same real rows with a header naming the columns.

CSV_HEADER = "DATE,MJD,X,Y,UT1-UTC,LOD,DPSI,DEPS,DX,DY,DAT,DATA_TYPE"


def csv_row(text_row):
    f = text_row.split()
    return ",".join([f"{f[0]}-{f[1]}-{f[2]}", *f[3:13], "O"])


def test_celestrak_csv_damage_and_line_ends(tmp_path, celestrak):
    _, observed, _ = celestrak
    rows = [csv_row(row) for row in observed[:40]]
    probe = observed[20].split()
    days, value = ds50(float(probe[3])), float(probe[6])
    variants = {  # name: (lines, line end, 1-based line the error names or None)
        "good": ([CSV_HEADER, *rows], "\n", None),
        "CR": ([CSV_HEADER, *rows], "\r", None),
        "a day missing": ([CSV_HEADER, *rows[:10], *rows[11:]], "\n", 12),
        "a field missing": ([CSV_HEADER, *rows[:5], rows[5].rsplit(",", 1)[0], *rows[6:]], "\r\n", 7),
        "date not the MJD": ([CSV_HEADER, *rows[:8], "1999" + rows[8][4:], *rows[9:]], "\n", 10),
        "unreadable X": ([CSV_HEADER, *rows[:3], rows[3].replace(",", ",x", 2).replace(",x", ",", 1), *rows[4:]],
                         "\n", 5),
    }
    cases = []
    for name, (lines, end, _) in variants.items():
        path = tmp_path / (name.replace(" ", "_") + ".csv")
        path.write_bytes((end.join(lines) + end).encode())
        cases.append((path, [days]))
    results = load_in_order(cases)
    for (name, (_, _, line)), (path, _), result in zip(variants.items(), cases, results):
        assert result["ut1_minus_utc"] == [pytest.approx(value, abs=1e-6)], name
        if line is None:
            assert result["error"] is None, name
        else:
            assert str(path) in result["error"] and f": line {line}: " in result["error"], (name, result["error"])


# ---------------------------------------------------------------------------------------------
# Paths that are not regular files, or too large, are refused before anything is read.

def test_only_regular_files_of_at_most_64_mb_are_read(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    big = tmp_path / "big.all"
    with big.open("wb") as handle:
        handle.truncate(64 * 1024 * 1024 + 1)
    cases = [("/dev/zero", "is not a regular file"), (tmp_path, "is not a regular file"),
             (fifo, "is not a regular file"), (big, "is larger than 64 MB")]
    results = load_in_order([(path, [27000.0]) for path, _ in cases])
    for (path, text), result in zip(cases, results):
        assert result["error"] is not None and str(path) in result["error"] and text in result["error"]
        assert result["ut1_minus_utc"] == [0.0]


# ---------------------------------------------------------------------------------------------
# Reloading: a replaced table is freed once no reader holds it, with readers running on other
# threads (engine threads without the interpreter lock, reading UT1-UTC all along).

def test_reloading_keeps_memory_flat_while_other_threads_read(tmp_path, finals):
    _, rows = finals
    path = tmp_path / "finals.all"
    path.write_text("\n".join(rows) + "\n")
    result = run_python(f"""
        from vastorin import _vastorin
        from vastorin.saal import time_func_interface as tfi

        def resident_kb():
            with open("/proc/self/status") as status:
                return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))

        tfi.load_time_constants({str(path)!r})
        _vastorin._start_ut1_readers(2)
        for _ in range(100):
            tfi.load_time_constants({str(path)!r})
        before = resident_kb()
        for _ in range(1000):
            tfi.load_time_constants({str(path)!r})
        after = resident_kb()
        reads = _vastorin._stop_ut1_readers()
        print(after - before, reads)
    """)
    assert result.returncode == 0, result.stderr
    growth_kb, reads = (int(x) for x in result.stdout.split())
    # Each table of these 300 rows is about 15 kB: kept tables would add some 15 MB.
    assert growth_kb < 3000 and reads > 0
