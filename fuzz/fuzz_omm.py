"""OMM files: TLECatalog.from_omm_file on random and mutated files in the four encodings.

A file either loads (and its records write back, in the same encoding, as a file that reads to
the same records) or is refused with ValueError; no other exception, and no element set left in
the engine's store after a refusal.
"""
import math
import os
import tempfile

import atheris

with atheris.instrument_imports():
    from vastorin import _omm, _vastorin
    from vastorin.catalogs import TLECatalog
    from vastorin.elements import TLE

from common import SHARED_DATA, run

ENCODINGS = ("kvn", "xml", "json", "csv")
# A file per input: in memory where the system has it (/dev/shm), as files on disk are slow.
WORK = tempfile.mkdtemp(prefix="fuzz_omm_", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
INPUT = os.path.join(WORK, "input")


def fields(tle):
    return (tle.norad_id, tle.name, tle.designator, tle.classification, tle.type, tle.epoch.days_since_1950,
            tle.inclination, tle.raan, tle.eccentricity, tle.argument_of_perigee, tle.mean_anomaly,
            tle.mean_motion, tle.mean_motion_dot, tle.mean_motion_dot_dot, tle.b_star, tle.b_term, tle.agom,
            tle.element_set_number, tle.revolution_number)


def seeds():
    """A few real sets from the shared catalog in every encoding, written at run time."""
    sets = []
    path = SHARED_DATA / "catalog_3le_2023-09.txt"
    if path.is_file():
        lines = path.read_text().splitlines()[:6]
        sets = [TLE.from_lines(*lines[i:i + 3]) for i in range(0, len(lines), 3)]
    sets.append(TLE.from_lines("XP", "1 25544U 98067A   23248.54842295  .01200000  00000-0  25000-1 4  9990",
                               "2 25544  51.6416 290.4299 0005730  30.5282 329.6013 15.50207987414010"))
    return [_omm.omm_text(sets, encoding).encode() for encoding in ENCODINGS] + [b"[]", b'{"EPOCH": "2023-248T13:09:43Z"}', b"<omm/>", b"CCSDS_OMM_VERS = 3.0\n"]


def encoding_of(text: bytes) -> str:
    start = text.lstrip()[:1]
    return {b"<": "xml", b"[": "json", b"{": "json", b"C": "kvn"}.get(start, "csv")


def in_order(content: bytes, name: str) -> list:
    """The records of a file in file order (a catalog keeps no order), each read by TLE.from_omm."""
    split = _omm.split_omm_bytes(content, name)
    if isinstance(split, tuple):  # CSV: the columns of the keywords, and the rows
        columns, rows = split
        split = [{keyword: row[column] for keyword, column in columns.items() if row[column].strip()}
                 for row in rows]
    return [TLE.from_omm(fields) for fields in split]


def one_input(data: bytes) -> None:
    with open(INPUT, "wb") as handle:
        handle.write(data)
    before = _vastorin._engine_key_counts()
    try:
        catalog = TLECatalog.from_omm_file(INPUT)
    except ValueError:
        assert _vastorin._engine_key_counts() == before, "a refused file left element sets loaded"
        return
    records = in_order(data, "input")
    assert len(records) == catalog.count
    if not records:
        return
    # The written text gives back every record in order: exactly, but for values the record
    # derives (the Kozai mean motion from its semi-major axis, B*), written to within 1e-15 of
    # the value and read back through conversions that the record holds to 1e-13.
    try:
        text = _omm.omm_text(records, encoding_of(data))
    except ValueError as error:  # a name an OMM file cannot hold
        assert "cannot be written" in str(error), error
        return
    again = in_order(text.encode(), "output")
    assert len(again) == len(records)
    for first, second in zip(records, again):
        for a, b in zip(fields(first), fields(second)):
            assert a == b or (isinstance(a, float) and math.isclose(a, b, rel_tol=3e-13, abs_tol=1e-300)), (a, b)


if __name__ == "__main__":
    run("omm", seeds, one_input)
