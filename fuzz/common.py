"""Shared driver for the fuzz harnesses in this folder.

Each harness module defines ``seeds()``, an iterable of byte strings that start the corpus (taken
from ../shared/data when it is there, plus a few written inline), and ``one_input(data)``, which
feeds one input to the code under test and lets any unexpected exception escape. The driver writes
the seeds into a fresh corpus folder under build/fuzz/ and hands over to atheris (libFuzzer), with
a per-input time limit so that a hang is reported as a failure.
"""
from __future__ import annotations

import os
import pathlib
import sys
import types

REPO = pathlib.Path(__file__).resolve().parent.parent
SHARED_DATA = REPO.parent / "shared" / "data"


def shared_lines(name: str, limit: int) -> list[bytes]:
    """Up to ``limit`` raw lines of a shared data file, or none when it is absent."""
    path = SHARED_DATA / name
    if not path.is_file():
        return []
    with path.open("rb") as handle:
        return [line.rstrip(b"\r\n") for _, line in zip(range(limit), handle)]


def instrument_harness(module) -> None:
    """Coverage of the harness's own functions and methods, whose branches (which callable,
    which kind of argument, which outcome) lead libFuzzer as much as the code under test."""
    import atheris

    for value in list(vars(module).values()):
        if getattr(value, "__module__", None) != module.__name__:
            continue
        if isinstance(value, types.FunctionType):
            atheris.instrument_func(value)
        elif isinstance(value, type):
            for member in vars(value).values():
                if isinstance(member, types.FunctionType):
                    atheris.instrument_func(member)


def edited(provider, bases: list[bytes], alphabet: bytes, most_edits: int) -> str:
    """One of ``bases`` with one to ``most_edits`` characters of ``alphabet`` replaced, inserted
    or removed: text near the readable forms, which random bytes rarely reach."""
    text = bytearray(bases[provider.ConsumeIntInRange(0, len(bases) - 1)])
    for _ in range(provider.ConsumeIntInRange(1, most_edits)):
        position = provider.ConsumeIntInRange(0, len(text))
        character = alphabet[provider.ConsumeIntInRange(0, len(alphabet) - 1)]
        action = provider.ConsumeIntInRange(0, 2)
        if action == 0 and position < len(text):
            text[position] = character
        elif action == 1:
            text.insert(position, character)
        elif position < len(text):
            del text[position]
    return text.decode("latin-1")


def run(name: str, seeds, one_input) -> None:
    import atheris

    corpus = REPO / "build" / "fuzz" / name
    corpus.mkdir(parents=True, exist_ok=True)
    for index, seed in enumerate(seeds()):
        (corpus / f"seed-{index:05d}").write_bytes(seed)
    args = [sys.argv[0], *sys.argv[1:], str(corpus)]
    if not any(a.startswith("-timeout=") for a in args):
        args.insert(1, "-timeout=10")
    if not any(a.startswith("-rss_limit_mb=") for a in args):
        args.insert(1, "-rss_limit_mb=2048")
    os.chdir(REPO)
    instrument_harness(sys.modules[one_input.__module__])
    atheris.Setup(args, one_input)
    atheris.Fuzz()
