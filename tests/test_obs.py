"""B3 observation cards through saal.obs_interface, and the engine's state comparison.

The card facts (columns, implied decimals, overpunch codes, year window, the three example
cards and their decoded values) come from the B3 reference sheet, which collects them from
AGI's ODTK help and NASA GMAT's B3 reader. Cards built here are written by the small writer
below, from those facts alone.
"""
import csv
import math
from datetime import datetime, timedelta

import erfa
import numpy as np
import pytest

import vastorin
from vastorin import saal
from vastorin.enums import SAALKeyMode
from vastorin.saal import obs_interface as obs

DS50_ZERO = datetime(1949, 12, 31)  # day 1.0 of the ds50 count is 1950-01-01 00:00

EXAMPLES = [
    # (card, decoded values from the reference sheet)
    ("U2554421124075142305125451234 1234567 12345682 0345678                    3",
     dict(satellite=25544, sensor=211, time=datetime(2024, 3, 15, 14, 23, 5, 125000), type=3,
          elevation=45.1234, azimuth=123.4567, range=1234.568, range_rate=3.45678)),
    ("U430133449936523595999907654L 1324567                                     5",
     dict(satellite=43013, sensor=344, time=datetime(1999, 12, 31, 23, 59, 59, 999000), type=5,
          declination=-7.6543, right_ascension=201.23625)),
    ("U3945158907001000001000123456 0506078 40123453 -5123456  4321987  1500000 9",
     dict(satellite=39451, sensor=589, time=datetime(2007, 1, 1, 0, 0, 1), type=9,
          declination=12.3456, right_ascension=76.5325, range=40123.45,
          sensor_position=(-5123.456, 4321.987, 1500.0))),
]

# Entries of the 64-value array and field numbers of get_ob_field, as the engine documents them.
ARRAY_INDEX = dict(classification=0, satellite=1, sensor=2, ds50=3, type=4, elevation=5, azimuth=6,
                   declination=7, right_ascension=8, range=9, range_rate=10, sensor_position=11,
                   has_angles=14, has_range=15, has_range_rate=16, has_sensor_position=17)
FIELD = dict(classification=1, satellite=2, sensor=3, ds50=4, type=5, elevation=6, azimuth=7,
             declination=8, right_ascension=9, range=10, range_rate=11, sensor_x=12, sensor_y=13,
             sensor_z=14, extra=15)
CSV_COLUMNS = ["classification", "satellite", "sensor", "time", "type", "elevation", "azimuth",
               "declination", "right_ascension", "range", "range_rate", "sensor_x", "sensor_y",
               "sensor_z", "extra"]


def ds50(time: datetime) -> float:
    return (time - DS50_ZERO) / timedelta(days=1)


def obs_count() -> int:
    return vastorin._vastorin._obs_store_size()


@pytest.fixture
def loaded():
    """Loads cards and removes them again after the test."""
    keys = []

    def load(card):
        keys.append(obs.load_from_b3(card))
        return keys[-1]

    yield load
    for key in keys:
        obs.remove_ob_key(key)


# --- A card writer from the sheet's facts -------------------------------------------------

NEGATIVE_OVERPUNCH = "}JKLMNOPQR"
POSITIVE_OVERPUNCH = "{ABCDEFGHI"


def angle_text(degrees):
    """Elevation or declination, six digits, a negative value overpunched in column 29."""
    text = f"{round(abs(degrees) * 1e4):06d}"
    return text[:5] + NEGATIVE_OVERPUNCH[int(text[5])] if degrees < 0 else text


def range_text(km):
    """Mantissa normalised to two integer digits (as GMAT writes it) and the exponent."""
    exponent = math.floor(math.log10(km)) - 1
    return f"{round(km / 10 ** exponent * 1e5):07d}{exponent}"


def make_card(obs_type, time=datetime(2023, 9, 1, 6, 30, 15, 250000), satellite=25544, sensor=7,
              elevation=None, azimuth=None, declination=None, ra_hms=None, range_km=None,
              range_rate=None, sensor_position=None, extra=""):
    columns = [" "] * 80

    def put(first, text):
        columns[first - 1:first - 1 + len(text)] = text

    put(1, "U")
    put(2, f"{satellite:5d}")
    put(7, f"{sensor:03d}")
    put(10, f"{time.year % 100:02d}{time.timetuple().tm_yday:03d}{time.hour:02d}{time.minute:02d}")
    put(19, f"{time.second * 1000 + time.microsecond // 1000:05d}")
    if elevation is not None:
        put(24, angle_text(elevation))
        put(31, f"{round(azimuth * 1e4):07d}")
    if declination is not None:
        hours, minutes, seconds = ra_hms
        put(24, angle_text(declination))
        put(31, f"{hours:02d}{minutes:02d}{round(seconds * 10):03d}")
    if range_km is not None:
        put(39, range_text(range_km))
    if range_rate is not None:
        put(48, f"-{round(-range_rate * 1e5):06d}" if range_rate < 0 else f"{round(range_rate * 1e5):07d}")
    if sensor_position is not None:
        for first, km in zip((47, 56, 65), sensor_position):
            put(first, f"{round(km * 1000):9d}")
    put(75, str(obs_type))
    put(76, extra)
    return "".join(columns).rstrip()


# --- Reading --------------------------------------------------------------------------------

@pytest.mark.parametrize("card, expected", EXAMPLES)
def test_reference_examples_decode_to_their_stated_values(card, expected, loaded):
    key = loaded(card)
    array = obs.get_ob_array(key)
    assert len(array) == 64 and all(isinstance(v, float) for v in array)
    assert array[ARRAY_INDEX["classification"]] == ord("U")
    assert array[ARRAY_INDEX["satellite"]] == expected["satellite"]
    assert array[ARRAY_INDEX["sensor"]] == expected["sensor"]
    assert array[ARRAY_INDEX["type"]] == expected["type"]
    # The day count of a millisecond time, to a rounding of the count (~1e-12 day).
    assert array[ARRAY_INDEX["ds50"]] == pytest.approx(ds50(expected["time"]), abs=1e-11)
    assert obs.get_ob_field(key, FIELD["ds50"]) == array[ARRAY_INDEX["ds50"]]
    for name in ("elevation", "azimuth", "declination", "right_ascension", "range", "range_rate"):
        value = expected.get(name)
        # Each value is the double nearest to its decimal: one division of the card's digits.
        assert array[ARRAY_INDEX[name]] == pytest.approx(value or 0.0, rel=1e-15)
        assert obs.get_ob_field(key, FIELD[name]) == pytest.approx(value or 0.0, rel=1e-15)
    position = expected.get("sensor_position", (0.0, 0.0, 0.0))
    assert array[11:14] == pytest.approx(position, rel=1e-15)
    assert [obs.get_ob_field(key, FIELD[f"sensor_{axis}"]) for axis in "xyz"] == pytest.approx(position, rel=1e-15)
    flags = [array[ARRAY_INDEX[name]] for name in ("has_angles", "has_range", "has_range_rate",
                                                    "has_sensor_position")]
    assert flags == [1.0, float("range" in expected), float("range_rate" in expected),
                     float("sensor_position" in expected)]
    assert array[18:] == [0.0] * 46
    # The classification letter is a field whose text is not a number: it reads as 0.0.
    assert obs.get_ob_field(key, FIELD["classification"]) == 0.0
    assert obs.get_ob_field(key, FIELD["satellite"]) == expected["satellite"]


@pytest.mark.parametrize("year_digits, year", [("50", 2050), ("51", 1951), ("00", 2000), ("99", 1999)])
def test_two_digit_year_window(year_digits, year):
    card = EXAMPLES[0][0][:9] + year_digits + EXAMPLES[0][0][11:]
    assert csv_row(obs.b3_to_csv(card))["time"].startswith(f"{year}-03-")


@pytest.mark.parametrize("position", range(6))
def test_overpunch_codes_in_any_position(position):
    base = "076543"  # 7.6543 deg, each position taking every digit
    for digit in range(10):
        text = base[:position] + str(digit) + base[position + 1:]
        magnitude = int(text) / 1e4
        if magnitude > 90:
            continue
        for codes, sign in ((NEGATIVE_OVERPUNCH, -1), (POSITIVE_OVERPUNCH, 1)):
            punched = text[:position] + codes[digit] + text[position + 1:]
            card = EXAMPLES[1][0][:23] + punched + EXAMPLES[1][0][29:]
            assert float(csv_row(obs.b3_to_csv(card))["declination"]) == sign * magnitude + 0.0, punched


@pytest.mark.parametrize("text, expected", [("-012345", -0.12345), (".012345", -0.12345),
                                            ("0000001", 1e-5), ("  12345", 0.12345)])
def test_range_rate_signs(text, expected):
    card = EXAMPLES[0][0][:47] + text + EXAMPLES[0][0][54:]
    assert float(csv_row(obs.b3_to_csv(card))["range_rate"]) == expected


# --- Built cards through the comma-separated form ----------------------------------------

BUILT = [
    dict(obs_type=0, range_rate=-1.23456),
    dict(obs_type=1, elevation=12.3456, azimuth=359.9999),
    dict(obs_type=2, elevation=-0.5, azimuth=0.0, range_km=987.654),
    dict(obs_type=3, elevation=45.1234, azimuth=123.4567, range_km=1234.568, range_rate=3.45678),
    dict(obs_type=4, elevation=89.9999, azimuth=270.0, range_km=20200.5, range_rate=-0.00001),
    dict(obs_type=5, declination=-7.6543, ra_hms=(13, 24, 56.7)),
    dict(obs_type=6, range_km=40123.45, satellite=5, sensor=0),
    dict(obs_type=8, elevation=10.0, azimuth=200.0, sensor_position=(-5123.456, 4321.987, 1500.0)),
    dict(obs_type=8, elevation=-3.2, azimuth=1.5, range_km=812.25, sensor_position=(0.001, 0.0, -6378.137)),
    dict(obs_type=9, declination=-89.9999, ra_hms=(23, 59, 59.9), range_km=35786.0,
         sensor_position=(1.0, -2.0, 6378.137), extra="A,\"1"),
    dict(obs_type=9, declination=0.0001, ra_hms=(0, 0, 0.1), sensor_position=(-1.0, 2.0, 3.0),
         time=datetime(2050, 12, 31, 23, 59, 59, 999000)),
]


def csv_row(text):
    rows = list(csv.reader([text]))
    assert len(rows) == 1 and len(rows[0]) == len(CSV_COLUMNS), text
    return dict(zip(CSV_COLUMNS, rows[0]))


def optional_float(text):
    return float(text) if text else None


@pytest.mark.parametrize("fields", BUILT, ids=lambda f: f"type{f['obs_type']}")
def test_built_cards_round_trip_through_csv(fields):
    row = csv_row(obs.b3_to_csv(make_card(**fields)))
    time = fields.get("time", datetime(2023, 9, 1, 6, 30, 15, 250000))
    assert row["classification"] == "U"
    assert int(row["satellite"]) == fields.get("satellite", 25544)
    assert int(row["sensor"]) == fields.get("sensor", 7)
    assert row["time"] == time.isoformat(timespec="milliseconds")
    assert int(row["type"]) == fields["obs_type"]
    ra_hms = fields.get("ra_hms")
    expected = dict(elevation=fields.get("elevation"), azimuth=fields.get("azimuth"),
                    declination=fields.get("declination"),
                    right_ascension=None if ra_hms is None else 15 * (ra_hms[0] + ra_hms[1] / 60 + ra_hms[2] / 3600),
                    range=fields.get("range_km"), range_rate=fields.get("range_rate"))
    for name, value in expected.items():
        got = optional_float(row[name])
        assert (got is None) == (value is None), name
        if value is not None:
            assert got == pytest.approx(value, rel=1e-14, abs=1e-15), name
    position = fields.get("sensor_position")
    got_position = [optional_float(row[f"sensor_{axis}"]) for axis in "xyz"]
    assert got_position == ([None] * 3 if position is None else pytest.approx(position, rel=1e-15))
    assert row["extra"] == fields.get("extra", "")


def test_a_card_longer_than_512_bytes_is_cut_before_the_engine():
    card = EXAMPLES[0][0] + " " * 437
    assert obs.b3_to_csv(card + "X") == obs.b3_to_csv(card)
    with pytest.raises(RuntimeError, match="too long"):
        obs.b3_to_csv(card[:500] + "X")


# --- Refused cards ---------------------------------------------------------------------------

def replaced(card, first_column, text):
    return card[:first_column - 1] + text + card[first_column - 1 + len(text):]


TYPE3, TYPE5, TYPE9 = (card for card, _ in EXAMPLES)
MALFORMED = [
    (TYPE3[:74], "B3 card is too short: 74 columns"),
    ("", "B3 card is too short: 0 columns"),
    (TYPE3 + "     EXTRA", "B3 card is too long"),
    (TYPE3 + "     " + "\xfe" * 300, "(found '" + "\\xC3\\xBE" * 12 + "...' after column 80)"),
    (replaced(TYPE3, 1, " "), "column 1 (security classification)"),
    (replaced(TYPE3, 2, "2554X"), "columns 2-6 (satellite number): cannot read '2554X'"),
    (replaced(TYPE3, 2, "00000"), "columns 2-6 (satellite number): 0 is outside 1-99999"),
    (replaced(TYPE3, 7, "2 1"), "columns 7-9 (sensor number)"),
    (replaced(TYPE3, 10, "2-"), "columns 10-11 (year)"),
    (replaced(TYPE3, 12, "000"), "columns 12-14 (day of year): 0 is outside 1-366"),
    (replaced(replaced(TYPE3, 10, "23"), 12, "366"), "columns 12-14 (day of year): 366 is outside 1-365"),
    (replaced(TYPE3, 15, "24"), "columns 15-16 (hour)"),
    (replaced(TYPE3, 17, "60"), "columns 17-18 (minute)"),
    (replaced(TYPE3, 19, "60000"), "columns 19-23 (seconds)"),
    (replaced(TYPE3, 19, "1.500"), "columns 19-23 (seconds)"),
    (replaced(TYPE3, 24, "45123X"), "columns 24-29 (elevation): cannot read '45123X'"),
    (replaced(TYPE3, 24, "J5123L"), "columns 24-29 (elevation)"),
    (replaced(TYPE3, 24, "-45123"), "columns 24-29 (elevation)"),
    (replaced(TYPE3, 24, "900001"), "columns 24-29 (elevation): '900001' is 90.0001 deg, beyond +-90"),
    (replaced(TYPE5, 24, "9A0000"), "columns 24-29 (declination)"),
    (replaced(TYPE3, 31, "3600000"), "columns 31-37 (azimuth)"),
    (replaced(TYPE3, 31, "12 4567"), "columns 31-37 (azimuth)"),
    (replaced(TYPE5, 31, "2400000"), "columns 31-37 (right ascension)"),
    (replaced(TYPE5, 31, "1260000"), "columns 31-37 (right ascension)"),
    (replaced(TYPE5, 31, " 324567"), "columns 31-37 (right ascension)"),
    (replaced(TYPE3, 39, "       "), "columns 39-45 (range)"),
    (replaced(TYPE3, 46, " "), "column 46 (range exponent)"),
    (replaced(TYPE9, 46, "x"), "column 46 (range exponent)"),
    (replaced(TYPE3, 48, "12a4567"), "columns 48-54 (range rate)"),
    (replaced(TYPE3, 48, "-  1234"), "columns 48-54 (range rate)"),
    (replaced(TYPE9, 47, "         "), "columns 47-55 (sensor X position)"),
    (replaced(TYPE9, 56, "  43-1987"), "columns 56-64 (sensor Y position)"),
    (replaced(TYPE9, 65, "        -"), "columns 65-73 (sensor Z position)"),
    (replaced(TYPE3, 75, "7"), "column 75 (observation type): type 7 is not a defined observation type"),
    (replaced(TYPE3, 75, "X"), "column 75 (observation type): cannot read 'X'"),
    (TYPE3 + "\t", "columns 76-80"),
    (TYPE3[:1] + "\xe9" + TYPE3[3:], "columns 2-6 (satellite number): cannot read '\\xC3\\xA9544'"),  # 2 bytes
]


@pytest.mark.parametrize("card, message", MALFORMED, ids=[m for _, m in MALFORMED])
def test_malformed_cards_are_refused_naming_the_field(card, message):
    before = obs_count()
    with pytest.raises(RuntimeError) as loading:
        obs.load_from_b3(card)
    assert str(loading.value).startswith("ObsAddFrB3Card: ")
    assert message in str(loading.value)
    with pytest.raises(RuntimeError) as converting:
        obs.b3_to_csv(card)
    assert str(converting.value) == str(loading.value).replace("ObsAddFrB3Card", "ObsB3ToCsv")
    assert obs_count() == before


def test_line_ends_and_optional_ranges_are_accepted():
    assert obs.b3_to_csv(TYPE3 + "\r\n") == obs.b3_to_csv(TYPE3)
    for no_range in ("        ", "00000000", "0000000 "):
        row = csv_row(obs.b3_to_csv(replaced(TYPE9, 39, no_range)))
        assert row["range"] == "" and row["sensor_x"] == "-5123.456"


# --- Fields, arrays and keys -----------------------------------------------------------------

@pytest.mark.parametrize("extra, value", [
    ("12.5", 12.5), ("-3", -3.0), ("+2e1", 20.0), (".5", 0.5), ("inf", math.inf), ("-nan", math.nan),
    ("1 2", 0.0), ("0x10", 0.0), ("abc", 0.0), ("+-1", 0.0), ("1,5", 0.0),
])
def test_field_text_is_read_as_a_decimal_number_or_zero(extra, value, loaded):
    key = loaded(TYPE3 + extra)
    got = obs.get_ob_field(key, FIELD["extra"])
    assert got == value or (math.isnan(value) and math.isnan(got))


def test_fields_a_type_does_not_carry_read_zero(loaded):
    key = loaded(TYPE5)
    assert [obs.get_ob_field(key, FIELD[name]) for name in ("elevation", "azimuth", "range", "range_rate",
                                                            "sensor_x", "extra")] == [0.0] * 6
    row = csv_row(obs.b3_to_csv(TYPE5))
    assert [row[name] for name in ("elevation", "azimuth", "range", "range_rate", "sensor_x")] == [""] * 5


@pytest.mark.parametrize("mode", [SAALKeyMode.NoDuplicates, SAALKeyMode.DirectMemoryAccess])
def test_unknown_and_removed_keys_fail_in_every_key_mode(mode):
    saal.set_key_mode(mode)
    try:
        key = obs.load_from_b3(TYPE3)
        twin = obs.load_from_b3(TYPE3)  # the same measurement twice is two observations
        assert twin != key and obs.get_ob_array(twin) == obs.get_ob_array(key)
        obs.remove_ob_key(twin)
        assert obs.remove_ob_key(key) is None
        assert obs.remove_ob_key(key) is None
        for bad_key in (key, 0, -1, 2**63 - 1):
            with pytest.raises(RuntimeError, match=f"^ObsGetField: observation key {bad_key} is not in the store$"):
                obs.get_ob_field(bad_key, FIELD["satellite"])
            with pytest.raises(RuntimeError, match=f"^ObsDataToArray: observation key {bad_key} is not in the store$"):
                obs.get_ob_array(bad_key)
    finally:
        saal.set_key_mode(SAALKeyMode.DirectMemoryAccess)


@pytest.mark.parametrize("field", [0, 16, -1, 2**31 - 1])
def test_unknown_field_numbers_fail(field, loaded):
    key = loaded(TYPE3)
    with pytest.raises(RuntimeError, match=rf"^ObsGetField: unknown field number {field} \(expected 1-15\)$"):
        obs.get_ob_field(key, field)


@pytest.mark.parametrize("call, message", [
    (lambda: obs.get_ob_field(1, 2**31), OverflowError),
    (lambda: obs.get_ob_array(2**63), OverflowError),
    (lambda: obs.get_ob_field("1", 1), TypeError),
    (lambda: obs.load_from_b3(b"U"), TypeError),
    (lambda: obs.remove_ob_key(1.0), TypeError),
])
def test_argument_conversion(call, message):
    with pytest.raises(message):
        call()


def test_module_contents_and_signatures():
    assert obs.__all__ == ["b3_to_csv", "load_from_b3", "remove_ob_key", "get_ob_field", "get_ob_array"]
    assert obs.get_ob_field.__text_signature__ == "(ob_key, field_index)"
    assert obs.remove_ob_key.__text_signature__ == "(obs_key)"


# --- State comparison --------------------------------------------------------------------------

WGS72 = (6378.135, 1 / 298.26)


def ric_axes(r, v):
    radial = r / np.linalg.norm(r)
    cross = np.cross(r, v) / np.linalg.norm(np.cross(r, v))
    return radial, np.cross(cross, radial), cross


def sun_beta_deg(r, v, jd):
    """Sun elevation above the orbit plane, the Sun from ERFA's Earth ephemeris (epv00) turned
    from ICRS to mean of date by the IAU 1976 precession (pmat76)."""
    heliocentric, _ = erfa.epv00(jd, 0.0)
    sun = erfa.pmat76(jd, 0.0) @ -heliocentric["p"]
    h = np.cross(r, v)
    return math.degrees(math.asin(h @ sun / np.linalg.norm(h) / np.linalg.norm(sun)))


def geodetic_height(r):
    return erfa.gc2gde(*WGS72, r)[2]


def test_state_differences_in_the_primary_frame():
    # An ISS-like state (TEME, km, km/s) and a secondary offset by known radial, in-track and
    # cross-track amounts; the reference is plain vector algebra, ERFA heights and ERFA's Sun.
    r1 = np.array([-4500.0, 3500.0, 3300.0])
    v1 = np.array([-3.2, -5.9, 2.4])
    days = 27103.6
    radial, in_track, cross = ric_axes(r1, v1)
    dp = np.array([1.5, -20.0, 3.25])
    dv = np.array([-0.002, 0.01, 0.0005])
    r2 = r1 + dp @ np.array([radial, in_track, cross])
    v2 = v1 + dv @ np.array([radial, in_track, cross])
    delta = vastorin._vastorin._compare_states([*r1, *v1], [*r2, *v2], days)
    assert len(delta) == 100
    jd = days + 2433281.5
    expected = [np.linalg.norm(dp), dp[1] / (v1 @ in_track), *dp, np.linalg.norm(dv), *dv,
                sun_beta_deg(r2, v2, jd) - sun_beta_deg(r1, v1, jd),
                geodetic_height(r2) - geodetic_height(r1),
                np.linalg.norm(np.cross(r2, v2)) - np.linalg.norm(np.cross(r1, v1))]
    # 1e-9 km on sums of thousands of km; the beta difference within the low-precision Sun's
    # error scaled by the small plane change (0.01 deg of Sun direction moves it ~1e-5 deg).
    tolerances = [1e-9] * 9 + [1e-4, 1e-8, 1e-6]
    for index, (got, want, tolerance) in enumerate(zip(delta[:12], expected, tolerances)):
        assert got == pytest.approx(want, abs=tolerance), index
    assert delta[12:18] == pytest.approx([*(r2 - r1), *(v2 - v1)], abs=1e-12)
    assert delta[20] == pytest.approx(sun_beta_deg(r1, v1, jd), abs=0.02)  # the formula's 0.01 deg
    assert delta[27:] == [0.0] * 73


def test_identical_states_differ_by_nothing():
    state = [7000.0, 0.0, 0.0, 0.0, 7.5, 0.1]
    assert vastorin._vastorin._compare_states(state, state, 25000.0)[:12] == [0.0] * 12
