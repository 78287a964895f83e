"""Date-time groups: Epoch.from_dtg and the four writers.

A text either reads as a finite count or is refused with ValueError "invalid date-time group: "
and the text. A count either is written by each writer as a text that reads back to a count that
writer writes the same way (within half its last digit), or the writer refuses it with a
ValueError naming the year. Inputs are raw texts, written groups of every form with a few
characters edited, or raw counts.
"""
import math
import struct

import atheris

with atheris.instrument_imports():
    from vastorin.enums import TimeSystem
    from vastorin.time import Epoch

from common import edited, run

UTC = TimeSystem.UTC
# Writer and its last digit in days.
WRITERS = (("to_dtg_20", 1 / 86400000), ("to_dtg_19", 1 / 86400000), ("to_dtg_17", 1e-8),
           ("to_dtg_15", 1 / 86400000))


# Written groups of every form, at ordinary and edge instants, that inputs edit.
BASES = [b"2024/065 0708 09.125", b"2024Mar05070809.125", b"2024/065.29732784", b"24065070809.125",
         b"2024-03-05T07:08:09.125Z", b"0000/001 0000 00.000", b"9999Dec31235959.999", b"56366235959.999",
         b"1957/001.00000000", b"  1999Dec31235959.9995  "]
ALPHABET = b"0123456789/.:-TZ JanFebMarDecjan+e\x00\t"


def seeds():
    # "T" + raw text; "E" + base index + (position, character) edits; "C" + an eight-byte count.
    texts = [b"T" + base for base in BASES]
    edits = [b"E" + bytes([i, 5, 7, 11, 2]) for i in range(len(BASES))]
    counts = [b"C" + struct.pack("<d", d) for d in (0.0, 27000.5, -712000.25, 2921939.9999999, 1e300)]
    return texts + edits + counts


def check_writers(days: float) -> None:
    epoch = Epoch.from_days_since_1950(days, UTC)
    for writer, unit in WRITERS:
        try:
            text = getattr(epoch, writer)()
        except ValueError as error:
            assert "year" in str(error), (days, writer, str(error))
            continue
        back = Epoch.from_dtg(text, UTC)
        assert abs(back.days_since_1950 - days) <= 0.5 * unit + 1e-9, (days, writer, text)
        assert getattr(back, writer)() == text, (days, writer, text)


def one_input(data: bytes) -> None:
    provider = atheris.FuzzedDataProvider(data[1:])
    if data[:1] == b"C":
        check_writers(provider.ConsumeFloat())
        return
    text = edited(provider, BASES, ALPHABET, 4) if data[:1] == b"E" else data[1:].decode("utf-8", "replace")
    try:
        epoch = Epoch.from_dtg(text, UTC)
    except ValueError as error:
        assert str(error) == "invalid date-time group: " + text, (text, str(error))
        return
    assert math.isfinite(epoch.days_since_1950), text
    check_writers(epoch.days_since_1950)


if __name__ == "__main__":
    run("dtg", seeds, one_input)
