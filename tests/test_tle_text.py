"""TLE text: what the reader refuses, and that everything it reads writes back the same."""

import datetime
import re
from fractions import Fraction

import pytest

from vastorin import _vastorin
from vastorin.elements import TLE
from vastorin.exceptions import InternalError

from tle_data import three_line_sets, verification_cases

ISS_1 = "1 25544U 98067A   23248.54842295  .00012769  00000+0  22936-3 0  9997"
ISS_2 = "2 25544  51.6416 290.4299 0005730  30.5282 329.6013 15.50207987414010"


def columns(line, first, last, text):
    """The line with columns first-last (1-based, inclusive) replaced by text."""
    return line[:first - 1] + text + line[last:]


def record(tle):
    """Every field a record keeps, for exact comparison."""
    return (tle.norad_id, tle.name, tle.designator, tle.classification, tle.type, tle.epoch.days_since_1950,
            tle.inclination, tle.raan, tle.eccentricity, tle.argument_of_perigee, tle.mean_anomaly,
            tle.mean_motion, tle.mean_motion_dot, tle.mean_motion_dot_dot, tle.b_star, tle.b_term, tle.agom)


# Lines the writer could not write back, or whose layout is broken: refused as unreadable
# text, the message naming the columns.
@pytest.mark.parametrize("line_1, line_2, where", [
    (ISS_1, columns(ISS_2, 53, 63, "100.0000000"), "column 55 (mean motion)"),
    (ISS_1, columns(ISS_2, 53, 63, "15502079874"), "column 55 (mean motion)"),
    (columns(ISS_1, 21, 32, "248548422950"), ISS_2, "column 24 (epoch day of year)"),
    (columns(ISS_1, 34, 43, "1234567890"), ISS_2, "columns 34-43 (mean motion first derivative)"),
    (columns(ISS_1, 34, 43, "  -.000127"), ISS_2, "columns 34-43 (mean motion first derivative)"),
    (columns(ISS_1, 10, 17, "98067A\t "), ISS_2, "columns 10-17 (international designator)"),
    (columns(ISS_1, 10, 17, "98067\u00e9 "), ISS_2, "columns 10-17 (international designator)"),
    (columns(ISS_1, 21, 32, "000.54842295"), ISS_2, "columns 21-32 (epoch day of year)"),
    (columns(ISS_1, 21, 32, "366.54842295"), ISS_2, "columns 21-32 (epoch day of year)"),
    (columns(ISS_1, 21, 32, "747.54842295"), ISS_2, "columns 21-32 (epoch day of year)"),
    (ISS_1, columns(ISS_2, 18, 25, "290.42990"), "Line 2, column 26: expected a blank"),
    (ISS_1, columns(ISS_2, 18, 25, "361.0000"), "columns 18-25 (right ascension of the ascending node)"),
    (ISS_1, columns(ISS_2, 35, 42, "720.0000"), "columns 35-42 (argument of perigee)"),
    (ISS_1, columns(ISS_2, 44, 51, "3296.013"), "column 47 (mean anomaly)"),
    (ISS_1, columns(ISS_2, 9, 16, " 516.416"), "column 12 (inclination)"),
    (columns(ISS_1, 62, 62, "0"), ISS_2, "Line 1, column 62: expected a blank"),
    (columns(ISS_1, 2, 2, "0"), ISS_2, "Line 1, column 2: expected a blank"),
])
def test_lines_the_writer_could_not_write_back_are_refused(line_1, line_2, where):
    before = _vastorin._engine_key_counts()
    with pytest.raises(InternalError, match=re.escape(where)):
        TLE.from_lines(line_1, line_2)
    assert _vastorin._engine_key_counts() == before


def test_a_kozai_mean_motion_the_record_cannot_keep_is_refused():
    # The record keeps the semi-major axis; at e = 0.93 and 74 rev/day (perigee deep inside
    # the Earth) the Kozai-Brouwer conversion has no inverse and the mean motion would change.
    line_2 = columns(columns(columns(ISS_2, 9, 16, " 11.0051"), 27, 33, "9336278"), 53, 63, "74.15003757")
    before = _vastorin._engine_key_counts()
    with pytest.raises(ValueError, match=r"^mean motion 74.15003757 rev/day \(Kozai\) with eccentricity 0.9336278 "
                                         r"and inclination 11.0051 deg has no Brouwer mean motion"):
        TLE.from_lines(ISS_1, line_2)
    assert _vastorin._engine_key_counts() == before


@pytest.mark.parametrize("line_1, line_2", [
    (columns(ISS_1, 19, 32, "24366.54842295"), ISS_2),  # 2024 is a leap year
    (columns(ISS_1, 34, 43, "+.00012769"), ISS_2),
    (columns(ISS_1, 34, 43, " 1.5000000"), ISS_2),
    (columns(ISS_1, 34, 43, "-123456789"), ISS_2),
    (columns(ISS_1, 10, 17, "        "), ISS_2),
    (ISS_1, columns(ISS_2, 18, 25, "360.0000")),
    (ISS_1, columns(ISS_2, 53, 63, "99.99999999")),
    (ISS_1, ISS_2 + "    0.00      4320.0        360.00"),  # past column 69: unread
])
def test_unusual_lines_that_read_write_back_the_same(line_1, line_2):
    tle = TLE.from_lines(line_1, line_2)
    assert record(TLE.from_lines(*tle.lines)) == record(tle)


def shared_sets():
    cases = [pytest.param(name, id=name) for name in
             ("catalog_3le_2023-09.txt", "celestrak_geo_20260530.tle", "celestrak_starlink_20260530.tle")]
    return cases + [pytest.param("SGP4-VER.TLE", id="SGP4-VER.TLE")]


@pytest.mark.parametrize("name", [s.values[0] for s in shared_sets()])
def test_every_shared_set_reads_and_writes_back_the_same(name):
    if name == "SGP4-VER.TLE":
        sets = [(None, case.values[0][0], case.values[0][1]) for case in verification_cases()
                if case.values[0] is not None]
        if not sets:
            pytest.skip("SGP4-VER.TLE is not available")
    else:
        sets = three_line_sets(name)
    for name_line, line_1, line_2 in sets:
        tle = TLE.from_lines(line_1, line_2)
        assert record(TLE.from_lines(*tle.lines)) == record(tle), (line_1, line_2)


def test_fixed_column_fields_read_to_the_nearest_double():
    # Python's float and Fraction round correctly: every decimal field of the real catalog
    # must read to exactly that double, the epoch to the double nearest the exact day count.
    for _, line_1, line_2 in three_line_sets("catalog_3le_2023-09.txt"):
        tle = TLE.from_lines(line_1, line_2)
        year = 1900 + int(line_1[18:20]) if int(line_1[18:20]) >= 57 else 2000 + int(line_1[18:20])
        days_before = (datetime.date(year, 1, 1) - datetime.date(1950, 1, 1)).days
        assert tle.epoch.days_since_1950 == float(days_before + Fraction(line_1[20:32])), line_1
        assert tle.mean_motion_dot == float(line_1[33:43].replace(" ", "")), line_1
        assert [tle.inclination, tle.raan, tle.eccentricity, tle.argument_of_perigee, tle.mean_anomaly] == [
            float(line_2[8:16]), float(line_2[17:25]), float("." + line_2[26:33]), float(line_2[34:42]),
            float(line_2[43:51])], line_2
