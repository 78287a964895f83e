"""B3 observation cards: saal.obs_interface.

A card either reads, and then loads under a new key whose array and fields agree with its
comma-separated form and whose values lie in their fields' ranges, or it is refused with the
same RuntimeError by the converter and the loader, naming a B3 card column, with nothing
stored. Nothing else may happen.
"""
import csv
import math

import atheris

with atheris.instrument_imports():
    import vastorin
    from vastorin.saal import obs_interface as obs

from common import shared_lines, run

EXAMPLES = [
    b"U2554421124075142305125451234 1234567 12345682 0345678                    3",
    b"U430133449936523595999907654L 1324567                                     5",
    b"U3945158907001000001000123456 0506078 40123453 -5123456  4321987  1500000 9",
]
def card(fields: dict[int, str]) -> bytes:
    """A card from {first column: text}."""
    columns = [" "] * 80
    for first, text in fields.items():
        columns[first - 1:first - 1 + len(text)] = text
    return "".join(columns).rstrip().encode()


TIME = {1: "U", 2: "00005", 7: "001", 10: "23244235959999"}
# One card of every other type, columns as the reader documents them.
OTHER_TYPES = [
    card({**TIME, 48: ".123456", 75: "0"}),
    card({**TIME, 1: "S", 24: "}00000", 31: "3599999", 75: "1", 76: "ABC"}),
    card({**TIME, 24: "00800{", 31: "0000001", 39: "98765401", 75: "2"}),
    card({**TIME, 24: "899999", 31: "2700000", 39: "20200504", 48: "-000001", 75: "4"}),
    card({**TIME, 39: "99999999", 75: "6"}),
    card({**TIME, 24: "451234", 31: "1234567", 39: "00000000", 47: "        1", 56: "        0",
          65: " -6378137", 75: "8"}),
]


def seeds():
    cards = EXAMPLES + OTHER_TYPES
    # Satellite numbers of a real catalog in the satellite columns of every example card.
    for line in shared_lines("catalog_3le_2023-09.txt", 600)[1::3][:200]:
        number = line[2:7]
        cards += [card[:1] + number + card[6:] for card in EXAMPLES if number.strip().isdigit()]
    return cards


def check_loaded(key: int, row: list[str]) -> None:
    array = obs.get_ob_array(key)
    assert len(array) == 64 and all(math.isfinite(v) for v in array), array
    assert 1 <= array[1] <= 99999 and array[4] in (0, 1, 2, 3, 4, 5, 6, 8, 9), array
    assert -90 <= array[5] <= 90 and 0 <= array[6] < 360 and -90 <= array[7] <= 90 and 0 <= array[8] < 360, array
    assert array[9] >= 0 and abs(array[10]) < 100, array
    assert array[18:] == [0.0] * 46, array
    for field, column in ((2, 1), (3, 2), (5, 4), (6, 5), (7, 6), (8, 7), (9, 8), (10, 9), (11, 10),
                          (12, 11), (13, 12), (14, 13)):
        text = row[column]
        assert obs.get_ob_field(key, field) == (float(text) if text else 0.0), (field, row)


# The engine is not instrumented, so coverage does not guide the search into the card's
# fields; half of the inputs are therefore cards mutated here, column by column, from the
# valid cards above with characters that the fields give meaning to.
FIELD_CHARACTERS = " 0123456789-.+{}ABCDEFGHIJKLMNOPQRUSTXYZ,\"\t\r\n\x00\xe9"
VALID_CARDS = [c.decode() for c in EXAMPLES + OTHER_TYPES]


def mutated_card(data: bytes) -> str:
    columns = list(VALID_CARDS[data[0] % len(VALID_CARDS)].ljust(80 if data[0] & 0x80 else 75))
    for position, choice in zip(data[1::2], data[2::2]):
        character = FIELD_CHARACTERS[choice % len(FIELD_CHARACTERS)]
        index = position % 84
        if index >= len(columns):
            columns.append(character)
        elif choice & 0x80 and len(columns) > 1 and position & 1:
            del columns[index]
        else:
            columns[index] = character
    return "".join(columns)


def card_of(data: bytes) -> str:
    if len(data) > 1 and data[0] & 1:
        return mutated_card(data[1:])
    return data.decode("latin-1")


def one_input(data: bytes) -> None:
    card = card_of(data)
    before = vastorin._vastorin._obs_store_size()
    try:
        text = obs.b3_to_csv(card)
    except RuntimeError as converting:
        message = str(converting)
        assert message.startswith("ObsB3ToCsv: B3 card "), message
        try:
            obs.load_from_b3(card)
        except RuntimeError as loading:
            assert str(loading) == message.replace("ObsB3ToCsv", "ObsAddFrB3Card", 1), (message, str(loading))
        else:
            raise AssertionError(f"loaded a card the converter refuses: {card!r}")
        assert vastorin._vastorin._obs_store_size() == before
        return
    rows = list(csv.reader([text]))
    assert len(rows) == 1 and len(rows[0]) == 15, text
    key = obs.load_from_b3(card)
    try:
        check_loaded(key, rows[0])
    finally:
        obs.remove_ob_key(key)
    assert vastorin._vastorin._obs_store_size() == before


if __name__ == "__main__":
    run("b3_cards", seeds, one_input)
