"""TLE catalog files: TLECatalog.from_tle_file on arbitrary bytes.

A file either loads, with one entry per whole group of lines, or is refused with ValueError or
the internal error of the reader; either way no registration stays behind in the engine once
the catalog is gone.
"""
import os
import tempfile

import atheris

with atheris.instrument_imports():
    from vastorin import _vastorin
    from vastorin.catalogs import TLECatalog
    from vastorin.exceptions import InternalError

from common import run, shared_lines

DESCRIPTOR, PATH = tempfile.mkstemp(suffix=".tle")
os.close(DESCRIPTOR)

ISS = [b"1 25544U 98067A   23248.54842295  .00012769  00000+0  22936-3 0  9997",
       b"2 25544  51.6416 290.4299 0005730  30.5282 329.6013 15.50207987414010"]


def seeds():
    three = shared_lines("catalog_3le_2023-09.txt", 30)
    return [b"\n".join(three), b"\r\n".join(three[1:3]), b"\n".join(ISS) + b"\n", b"\n".join(ISS * 3),
            b"0 NAME\n" + b"\n".join(ISS), b"\n".join(ISS[:1]), b"", b"x\n\xff\n"]


def one_input(data: bytes) -> None:
    with open(PATH, "wb") as handle:
        handle.write(data)
    before = _vastorin._engine_key_counts()
    try:
        catalog = TLECatalog.from_tle_file(PATH)
    except (ValueError, InternalError):
        assert _vastorin._engine_key_counts() == before, "keys left behind by a refused file"
        return
    lines = data.split(b"\n")
    if data.endswith(b"\n"):
        lines.pop()
    group = 3 if lines[1][:1] == b"1" else 2
    assert catalog.count == len(lines) // group, (catalog.count, len(lines))
    assert catalog.name == PATH
    del catalog
    assert _vastorin._engine_key_counts() == before, "keys left behind by a dropped catalog"


if __name__ == "__main__":
    run("tle_catalog", seeds, one_input)
