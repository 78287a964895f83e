"""ISO date-time text: TimeComponents.from_iso and Epoch.from_iso.

A text either reads (and its reading writes back as text that reads again) or is refused with
the internal error that unreadable ISO text raises; nothing else may happen.
"""
import math

import atheris

with atheris.instrument_imports():
    from vastorin.enums import TimeSystem
    from vastorin.exceptions import InternalError
    from vastorin.time import Epoch, TimeComponents

from common import run


def seeds():
    return [b"2023-09-01T12:34:56.789", b"1950-01-01T00:00:00.000", b"2016-12-31T23:59:60.5",
            b"9999-12-31T23:59:59.999", b"1957-10-04T19:28:34"]


def one_input(data: bytes) -> None:
    text = data.decode("utf-8", "replace")
    try:
        components = TimeComponents.from_iso(text)
    except InternalError:
        return
    again = TimeComponents.from_iso(components.to_iso())
    assert again.year == components.year, (text, components.to_iso())
    epoch = Epoch.from_iso(text, TimeSystem.UTC)
    assert math.isfinite(epoch.days_since_1950) or not math.isfinite(components.second), text


if __name__ == "__main__":
    run("iso_text", seeds, one_input)
