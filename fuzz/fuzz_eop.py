"""Earth-orientation files: time_func_interface.load_time_constants on damaged files.

Each input is a small file made from real rows of ../shared/data/finals2000A.all or EOP-All.txt
(a window of consecutive days, in the file's own layout or EOP-All's CSV layout) with a few edits: characters replaced,
inserted or removed, lines dropped, repeated or swapped, section markers inserted, the text cut
short, the line ends changed; or raw bytes. The file is written to a temporary folder and loaded.
A load either fails with SAALError naming the file, leaving UT1-UTC exactly as before, or
succeeds, and then every real row still in the file unchanged gives UT1-UTC at its day.
"""
import math
import os
import tempfile

import atheris

with atheris.instrument_imports():
    from vastorin.exceptions import SAALError
    from vastorin.saal import time_func_interface as tfi

from common import SHARED_DATA, run

# In memory where there is such a folder: writing a file on disk costs milliseconds per input.
FOLDER = tempfile.mkdtemp(prefix="fuzz_eop_", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
PATH = os.path.join(FOLDER, "eop.txt")
PROBE_DAYS = (8500.0, 27000.25, 27500.0, 40000.0)
MARKERS = [b"BEGIN OBSERVED", b"END OBSERVED", b"BEGIN PREDICTED", b"END PREDICTED", b"NUM_OBSERVED_POINTS 3",
           b"NUM_PREDICTED_POINTS 0", b"# comment", b"", b"BEGIN", b"END OBSERVED X"]
EDIT_BYTES = b"0123456789 .+-\r\nIPEx\t\x00"


def real_lines(name):
    path = SHARED_DATA / name
    return path.read_bytes().splitlines() if path.is_file() else []


FINALS = real_lines("finals2000A.all")
EOP_ALL = real_lines("EOP-All.txt")
EOP_HEADER = [line for line in EOP_ALL[:EOP_ALL.index(b"BEGIN OBSERVED")] if not line.startswith(b"NUM_")] \
    if EOP_ALL else []
EOP_OBSERVED = EOP_ALL[EOP_ALL.index(b"BEGIN OBSERVED") + 1:EOP_ALL.index(b"END OBSERVED")] if EOP_ALL else []
EOP_PREDICTED = EOP_ALL[EOP_ALL.index(b"BEGIN PREDICTED") + 1:EOP_ALL.index(b"END PREDICTED")] if EOP_ALL else []


def finals_file(start, count):
    rows = FINALS[start:start + count]
    return rows, rows, lambda row: (float(row[7:15]), float(row[58:68]) if row[58:68].strip() else None)


def celestrak_file(start, count):
    rows = EOP_ROWS[start:start + count]
    observed = [row for row in rows if row in EOP_OBSERVED_SET]
    predicted = rows[len(observed):]
    lines = EOP_HEADER + [b"NUM_OBSERVED_POINTS %d" % len(observed), b"BEGIN OBSERVED", *observed,
                          b"END OBSERVED", b"", b"NUM_PREDICTED_POINTS %d" % len(predicted), b"BEGIN PREDICTED",
                          *predicted, b"END PREDICTED"]
    return lines, rows, lambda row: (float(row.split()[3]), float(row.split()[6]))


EOP_OBSERVED_SET = set(EOP_OBSERVED)
EOP_ROWS = EOP_OBSERVED + EOP_PREDICTED
CSV_HEADER = b"DATE,MJD,X,Y,UT1-UTC,LOD,DPSI,DEPS,DX,DY,DAT,DATA_TYPE"


def csv_file(start, count):
    """The same real rows in the CSV layout."""
    rows = []
    for row in EOP_ROWS[start:start + count]:
        f = row.split()
        rows.append(b",".join([b"-".join(f[:3]), *f[3:13], b"O"]))
    return [CSV_HEADER, *rows], rows, lambda row: (float(row.split(b",")[1]), float(row.split(b",")[4]))


def seeds():
    out = [b"S" + bytes(16), b"S\x01" + bytes(15), b"S\x00\x10\x27" + bytes(8), b"S\x01\x40\x5a" + bytes(8)]
    if FINALS:
        out.append(b"R" + b"\n".join(FINALS[19940:19960]) + b"\n")
    if EOP_ALL:
        lines, _, _ = celestrak_file(len(EOP_OBSERVED) - 6, 10)
        out.append(b"R" + b"\r\n".join(lines) + b"\r\n")
    return out


def edited(provider, lines):
    lines = list(lines)
    for _ in range(provider.ConsumeIntInRange(0, 4)):
        action = provider.ConsumeIntInRange(0, 6)
        k = provider.ConsumeIntInRange(0, max(len(lines) - 1, 0))
        if not lines:
            break
        if action == 0:
            lines.pop(k)
        elif action == 1:
            lines.insert(k, lines[k])
        elif action == 2:
            j = provider.ConsumeIntInRange(0, len(lines) - 1)
            lines[k], lines[j] = lines[j], lines[k]
        elif action == 3:
            lines.insert(k, MARKERS[provider.ConsumeIntInRange(0, len(MARKERS) - 1)])
        else:
            line = bytearray(lines[k])
            at = provider.ConsumeIntInRange(0, len(line))
            byte = EDIT_BYTES[provider.ConsumeIntInRange(0, len(EDIT_BYTES) - 1)]
            if action == 4 and at < len(line):
                line[at] = byte
            elif action == 5:
                line.insert(at, byte)
            elif at < len(line):
                del line[at:]  # the row cut short
            lines[k] = bytes(line)
    end = [b"\n", b"\r\n", b"\r"][provider.ConsumeIntInRange(0, 2)]
    text = end.join(lines) + end
    if provider.ConsumeBool():
        text = text[:provider.ConsumeIntInRange(0, len(text))]
    return text


def ut1_minus_utc(days):
    return (tfi.ds50_utc_to_ut1(days) - days) * 86400.0


def one_input(data: bytes) -> None:
    real_rows, value_of = [], None
    if data[:1] == b"S" and FINALS and EOP_ALL:
        provider = atheris.FuzzedDataProvider(data[1:])
        layout = provider.ConsumeIntInRange(0, 2)
        total = len(FINALS) if layout == 0 else len(EOP_ROWS)
        count = provider.ConsumeIntInRange(1, 12)
        start = provider.ConsumeIntInRange(0, total - count)
        lines, real_rows, value_of = (finals_file, celestrak_file, csv_file)[layout](start, count)
        text = edited(provider, lines)
    else:
        text = data[1:]
    with open(PATH, "wb") as handle:
        handle.write(text)
    before = [ut1_minus_utc(d) for d in PROBE_DAYS]
    try:
        tfi.load_time_constants(PATH)
    except SAALError as error:
        assert PATH in str(error), str(error)
        after = [ut1_minus_utc(d) for d in PROBE_DAYS]
        assert after == before, (before, after)  # nothing half-loaded
        return
    lines = set(text.replace(b"\r", b"\n").split(b"\n"))
    for row in real_rows:
        mjd, value = value_of(row)
        if row in lines and value is not None:
            got = ut1_minus_utc(mjd - 33281.0)
            assert math.isclose(got, value, abs_tol=2e-6), (row, got, value)
    assert all(math.isfinite(ut1_minus_utc(d)) for d in PROBE_DAYS)


if __name__ == "__main__":
    run("eop", seeds, one_input)
