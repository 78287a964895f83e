"""Durations, calendar records and ISO text."""

import math

import pytest

from vastorin.exceptions import InternalError
from vastorin.time import TimeComponents, TimeSpan


# ---------------------------------------------------------------------------------------------
# TimeSpan

@pytest.mark.parametrize("make, value, days", [
    (TimeSpan.from_days, 1.5, 1.5),
    (TimeSpan.from_hours, 6, 0.25),
    (TimeSpan.from_minutes, -30, -30 * 0.0006944444444444445),
    (TimeSpan.from_seconds, 1, 1.1574074074074073e-05),
    (TimeSpan.from_seconds, 86400, 86400 * 1.1574074074074073e-05),
])
def test_span_constructors_multiply_by_the_reciprocal(make, value, days):
    assert make(value).in_days() == days


def test_span_readers():
    span = TimeSpan.from_days(1)
    assert (span.in_seconds(), span.in_minutes(), span.in_hours()) == (86400.0, 1440.0, 24.0)
    assert TimeSpan.from_minutes(-30).in_hours() == -0.5
    assert math.isinf(TimeSpan.from_days(math.inf).in_hours())


def test_span_is_a_plain_value_without_operators():
    a, b = TimeSpan.from_days(1), TimeSpan.from_days(1)
    assert a != b and a == a
    with pytest.raises(TypeError):
        a + b  # noqa: B018
    with pytest.raises(TypeError, match="^No constructor defined for TimeSpan$"):
        TimeSpan()
    with pytest.raises(TypeError, match="^argument 'days': "):
        TimeSpan.from_days("1")
    assert TimeSpan.from_days.__text_signature__ == "(days)"
    assert TimeSpan.in_days.__text_signature__ == "($self)"


# ---------------------------------------------------------------------------------------------
# TimeComponents

def test_components_store_unchecked_values():
    c = TimeComponents(2024, 13, 40, 25, 61, 75.5)
    assert (c.year, c.month, c.day, c.hour, c.minute, c.second) == (2024, 13, 40, 25, 61, 75.5)
    assert TimeComponents.from_iso("2024-13-40T25:61:75.5") == c
    c.month = -7
    assert c.month == -7
    c.second = 3
    assert c.second == 3.0 and type(c.second) is float


@pytest.mark.parametrize("text, fields", [
    ("2024-03-05T07:08:09.125Z", (2024, 3, 5, 7, 8, 9.125)),
    ("2024-3-5T7:8:9", (2024, 3, 5, 7, 8, 9.0)),
    ("2024-03-05T07:08:09:99", (2024, 3, 5, 7, 8, 9.0)),
    ("2024-03-05-11T07:08:09T12", (2024, 3, 5, 7, 8, 9.0)),
    ("+2024-+03-05T07:08:5.", (2024, 3, 5, 7, 8, 5.0)),
    ("2024-03-05T07:08:.5e1", (2024, 3, 5, 7, 8, 5.0)),
    ("2024-03-05TZ07:08Z:09Z", (2024, 3, 5, 7, 8, 9.0)),
    ("2024-03-05T07:08:-inf", (2024, 3, 5, 7, 8, -math.inf)),
    ("2024-03-05T07:08:Infinity", (2024, 3, 5, 7, 8, math.inf)),
    ("0-0-0T-1:-2:1e400", (0, 0, 0, -1, -2, math.inf)),
])
def test_from_iso_reads(text, fields):
    c = TimeComponents.from_iso(text)
    assert (c.year, c.month, c.day, c.hour, c.minute, c.second) == fields


@pytest.mark.parametrize("text", [
    "2024-03-05",             # no time part
    "2024-03-05T07:08",       # two time pieces
    "2024-03T07:08:09",       # two date pieces
    "2024-03-05 07:08:09",    # blank instead of T
    "2024-03-05t07:08:09",    # lower-case t
    "-2024-03-05T07:08:09",   # a leading minus leaves an empty year
    "2024-03-05T07:08:09+02:00",
    "2024-03-05T07:08: 9",
    "2024-03-05T07:08:1e",
    "2024-03-05T07:08:.",
    "2024-03-05T07:08:0x10",
    "2147483648-01-01T00:00:00",
])
def test_from_iso_refuses_with_an_internal_error(text):
    with pytest.raises(InternalError):
        TimeComponents.from_iso(text)


def test_from_iso_of_nan():
    assert math.isnan(TimeComponents.from_iso("2024-01-01T00:00:NaN").second)


@pytest.mark.parametrize("fields, iso", [
    ((2024, 3, 5, 7, 8, 9.125), "2024-03-05T07:08:09.125"),
    ((12, 1, 2, 3, 4, 5.0), "0012-01-02T03:04:05.000"),
    ((2024, 12, 31, 23, 59, 59.9996), "2024-12-31T23:59:60.000"),
    ((12345, 1, 1, 0, 0, 0.0005), "12345-01-01T00:00:00.001"),
])
def test_to_iso_and_str(fields, iso):
    c = TimeComponents(*fields)
    assert c.to_iso() == str(c) == iso


@pytest.mark.parametrize("second, text", [
    (5.0, "5"), (5.25, "5.25"), (0.1, "0.1"), (1e-7, "0.0000001"), (-0.0, "-0"),
    (123456789012345680.0, "123456789012345680"), (math.nan, "NaN"), (math.inf, "inf"),
    (-math.inf, "-inf"), (59.999999999999993, "59.99999999999999"),
    (1e23, "100000000000000000000000"), (2.0**70, "1180591620717411300000"),
    (1.2345e-7, "0.00000012345"),
])
def test_repr_writes_the_shortest_plain_second(second, text):
    c = TimeComponents(2024, 1, 2, 3, 4, second)
    assert repr(c) == f"TimeComponents(year=2024, month=1, day=2, hour=3, minute=4, second={text})"


def test_repr_of_very_large_and_small_seconds_round_trips():
    for value in (1e300, 5e-324, 2.5e-300):
        text = repr(TimeComponents(0, 0, 0, 0, 0, value)).split("second=")[1][:-1]
        assert "e" not in text and float(text) == value


def test_non_finite_seconds():
    nan = TimeComponents(2024, 1, 1, 0, 0, math.nan)
    assert nan.to_iso() == "2024-01-01T00:00:000NaN"
    assert TimeComponents(2024, 1, 1, 0, 0, -math.inf).to_iso() == "2024-01-01T00:00:-00inf"
    # Seconds that are NaN make records neither equal nor different.
    assert not nan == nan and not nan != nan


def test_equality_within_one_epsilon():
    a = TimeComponents(2024, 1, 2, 3, 4, 5.0)
    assert a == TimeComponents(2024, 1, 2, 3, 4, 5.0)
    assert a != TimeComponents(2024, 1, 2, 3, 4, 5.0 + 1e-12)
    assert not a == TimeComponents(2024, 1, 2, 3, 5, 5.0)
    tiny = TimeComponents(0, 0, 0, 0, 0, 0.0)
    assert tiny == TimeComponents(0, 0, 0, 0, 0, 1e-16)
    assert tiny != TimeComponents(0, 0, 0, 0, 0, 2.220446049250313e-16)
    assert a != "2024-01-02T03:04:05.000" and not a == 5
    with pytest.raises(TypeError):
        a < a  # noqa: B015
    with pytest.raises(TypeError):
        hash(a)


def test_constructor_and_attribute_argument_errors():
    with pytest.raises(TypeError, match=r"^argument 'month': 'float' object cannot be interpreted as an integer$"):
        TimeComponents(2024, 2.5, 1, 0, 0, 0)
    with pytest.raises(TypeError, match=r"^argument 'second': "):
        TimeComponents(2024, 1, 1, 0, 0, "0")
    with pytest.raises(OverflowError):
        TimeComponents(2**31, 1, 1, 0, 0, 0)
    c = TimeComponents(2024, 1, 1, 0, 0, 0)
    with pytest.raises(TypeError, match=r"^argument 'hour': "):
        c.hour = "7"
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del c.minute
    with pytest.raises(TypeError, match=r"^argument 'iso': 'int' object cannot be converted to 'str'$"):
        TimeComponents.from_iso(2024)
    assert TimeComponents.__text_signature__ == "(year, month, day, hour, minute, second)"
    assert TimeComponents.from_iso.__text_signature__ == "(iso)"
    assert TimeComponents.to_iso.__text_signature__ == "($self)"


# ---------------------------------------------------------------------------------------------
# Epoch

import erfa  # noqa: E402

from vastorin.enums import TimeSystem  # noqa: E402
from vastorin.time import Epoch  # noqa: E402

UTC, TAI, UT1, TT = TimeSystem.UTC, TimeSystem.TAI, TimeSystem.UT1, TimeSystem.TT
JD_OF_DS50_ZERO = 2433281.5  # ds50 = JD - 2433281.5


def epoch(days, system=UTC):
    return Epoch.from_days_since_1950(days, system)


@pytest.mark.parametrize("iso, days", [
    ("1950-01-01T00:00:00", 1.0),
    ("2000-01-01T12:00:00", 18263.5),
    ("1949-12-31T00:00:00", 0.0),
    ("2024-03-05T07:08:09.125Z", sum(erfa.cal2jd(2024, 3, 5)) - JD_OF_DS50_ZERO + 25689.125 / 86400),
    ("2024-13-01T00:00:00", sum(erfa.cal2jd(2025, 1, 1)) - JD_OF_DS50_ZERO),  # month 13: next January
    ("2024-02-30T25:61:75.5", sum(erfa.cal2jd(2024, 3, 2)) - JD_OF_DS50_ZERO + 7335.5 / 86400),
])
def test_day_counts_from_text(iso, days):
    e = Epoch.from_iso(iso, UTC)
    assert e.days_since_1950 == pytest.approx(days, abs=1e-11)
    assert e.time_system == UTC


def test_calendar_readers_and_writers():
    e = Epoch.from_iso("2024-03-05T07:08:09.125", TAI)
    assert e.time_system == TAI  # the count is read as UTC text but tagged as asked
    assert e.to_iso() == "2024-03-05T07:08:09.125"
    assert e.to_dtg_20() == "2024/065 0708 09.125"
    assert e.to_dtg_19() == "2024Mar05070809.125"
    assert e.to_dtg_17() == "2024/065.29732784"
    assert e.to_dtg_15() == "24065070809.125"
    assert e.day_of_year == pytest.approx(65.29732784, abs=1e-8)
    c = e.to_time_components()
    assert (c.year, c.month, c.day, c.hour, c.minute) == (2024, 3, 5, 7, 8)
    assert c.second == pytest.approx(9.125, abs=1e-6)
    assert Epoch.from_time_components(c, UTC).days_since_1950 == pytest.approx(e.days_since_1950, abs=1e-11)


@pytest.mark.parametrize("dtg", ["2024/065 0708 09.125", "2024Mar05070809.125", "2024/065.29732784",
                                 "24065070809.125", "2024-03-05T07:08:09.125"])
def test_every_dtg_form_reads_back(dtg):
    expected = Epoch.from_iso("2024-03-05T07:08:09.125", UTC).days_since_1950
    assert Epoch.from_dtg(dtg, UT1).days_since_1950 == pytest.approx(expected, abs=1e-8)


@pytest.mark.parametrize("text", ["garbage", "", "   ", "not a date" * 60, "2024/065 0708", "2024Foo05070809.125",
                                  "2024/065.2973x", "24065070", "2024-03-05T07:08", "99999/001.5",
                                  "2024/065 0708 09.125 extra", "nan", "2024/0.5e3"])
def test_unreadable_dtg_is_a_value_error(text):
    with pytest.raises(ValueError) as info:
        Epoch.from_dtg(text, UTC)
    assert str(info.value) == "invalid date-time group: " + text


WRITERS = {"to_dtg_20": (0, 9999, 1 / 86400000), "to_dtg_19": (0, 9999, 1 / 86400000),
           "to_dtg_17": (0, 9999, 1e-8), "to_dtg_15": (1957, 2056, 1 / 86400000)}


def first_day(year):
    """ds50 count of 1 January 00:00 of a year, from ERFA's calendar (ds50 = MJD - 33281)."""
    return erfa.cal2jd(year, 1, 1)[1] - 33281.0


@pytest.mark.parametrize("writer", WRITERS)
def test_dtg_writers_write_only_years_that_read_back(writer):
    first, last, unit = WRITERS[writer]
    written = [first_day(first), first_day(first) + 0.5, first_day(last + 1) - 0.6 * unit, 0.0, 27000.123456789,
               -700000.25, 2900000.75, first_day(2024) + 64.29732784]
    for days in written:
        if not first_day(first) <= days < first_day(last + 1) - 0.5 * unit:
            continue
        text = getattr(Epoch.from_days_since_1950(days, UTC), writer)()
        back = Epoch.from_dtg(text, UTC)
        # The text holds the count to its last digit, and reads back to a count written the same.
        assert abs(back.days_since_1950 - days) <= 0.5 * unit + 1e-9, (writer, days, text)
        assert getattr(back, writer)() == text
    # Out of the years it can hold, a writer refuses, naming the year; rounding can cross into one.
    refused = [(first_day(last + 1), last + 1), (first_day(last + 1) - 0.4 * unit, last + 1),
               (first_day(first) - 1e-3, first - 1), (first_day(12000) + 0.5, 12000)]
    for days, year in refused:
        with pytest.raises(ValueError, match=f"year {year} cannot be written"):
            getattr(Epoch.from_days_since_1950(days, UTC), writer)()
    for days in (math.nan, math.inf, -math.inf, 1e300):
        with pytest.raises(ValueError, match="has no year"):
            getattr(Epoch.from_days_since_1950(days, UTC), writer)()


def test_to_iso_does_not_carry_a_rounded_second():
    e = Epoch.from_time_components(TimeComponents(2024, 1, 1, 0, 0, 59.9999), UTC)
    assert e.to_iso() == "2024-01-01T00:00:60.000"


def test_from_iso_refuses_with_an_internal_error():
    with pytest.raises(InternalError):
        Epoch.from_iso("2024-03-05 07:08:09", UTC)


@pytest.mark.parametrize("year, month, day", [
    (y, m, 1) for y, m in [(1972, 1), (1972, 7), (1973, 1), (1974, 1), (1975, 1), (1976, 1), (1977, 1),
                           (1978, 1), (1979, 1), (1980, 1), (1981, 7), (1982, 7), (1983, 7), (1985, 7),
                           (1988, 1), (1990, 1), (1991, 1), (1992, 7), (1993, 7), (1994, 7), (1996, 1),
                           (1997, 7), (1999, 1), (2006, 1), (2009, 1), (2012, 7), (2015, 7), (2017, 1)]
])
def test_tai_minus_utc_around_every_leap_second(year, month, day):
    # ERFA's table of TAI-UTC is the reference; a ds50 double resolves about 0.2 microseconds.
    start = Epoch.from_time_components(TimeComponents(year, month, day, 0, 0, 0.0), UTC).days_since_1950
    for offset_s in (-1.0, +1.0):
        utc_days = start + offset_s / 86400
        jd = JD_OF_DS50_ZERO + utc_days
        expected = erfa.dat(*erfa.jd2cal(jd, 0.0)[:3], erfa.jd2cal(jd, 0.0)[3])
        tai = epoch(utc_days).to_system(TAI)
        assert (tai.days_since_1950 - utc_days) * 86400 == pytest.approx(expected, abs=1e-6)
        back = tai.to_system(UTC)
        assert back.days_since_1950 == pytest.approx(utc_days, abs=1e-11)


def test_tt_is_tai_plus_32_184_seconds():
    e = epoch(26000.25)
    difference = e.to_system(TT).days_since_1950 - e.to_system(TAI).days_since_1950
    assert difference * 86400 == pytest.approx(32.184, abs=1e-6)


def test_ut1_equals_utc_without_time_constants():
    e = epoch(26000.25)
    assert e.to_system(UT1).days_since_1950 == e.days_since_1950
    assert epoch(26000.25, TAI).to_system(UT1).days_since_1950 == pytest.approx(26000.25 - 37 / 86400, abs=1e-11)


@pytest.mark.parametrize("source, target, message", [
    (TAI, TT, "TAI to TT conversion not supported"),
    (TT, UTC, "TT to UTC conversion not supported"),
    (UT1, UTC, "UT1 to UTC conversion not supported"),
    (UT1, TAI, "UT1 to TAI conversion not supported"),
    (TT, UT1, "TT to UT1 conversion not supported"),
])
def test_unsupported_conversions(source, target, message):
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        epoch(26000.0, source).to_system(target)


@pytest.mark.parametrize("system", [UTC, TAI, UT1, TT])
def test_conversion_to_own_system(system):
    e = epoch(26000.0, system)
    assert e.to_system(system) == e
    with pytest.raises(RuntimeError, match=f"^{system.value} to {system.value} conversion not supported$"):
        epoch(-1.0, system).to_system(system)


def test_greenwich_angles():
    # GMST 1982 (ERFA) of the UT1 count; the FK4 angle is the 1950-epoch THETAG formula.
    for days in (0.0, 18263.5, 27092.29732784, 40000.1):
        e = epoch(days)
        assert e.to_fk5_greenwich_angle() == pytest.approx(erfa.gmst82(JD_OF_DS50_ZERO, days), abs=1e-12)
        fk4 = e.to_fk4_greenwich_angle()
        assert 0 <= fk4 < 2 * math.pi
        # THETAG and GMST 1982 differ by the slow drift of the FK4 and FK5 equinoxes.
        assert abs(math.remainder(fk4 - e.to_fk5_greenwich_angle(), 2 * math.pi)) < 1e-4
    with pytest.raises(InternalError):
        epoch(18263.5, TT).to_fk5_greenwich_angle()


def test_arithmetic():
    e = epoch(26000.0, TAI)
    later = e + TimeSpan.from_hours(6)
    assert later.days_since_1950 == 26000.25 and later.time_system == TAI
    assert (e - TimeSpan.from_hours(6)).days_since_1950 == 25999.75
    assert (e - e).in_days() == 0.0
    span = epoch(26000.0) - epoch(26000.0, TAI)
    assert span.in_seconds() == pytest.approx(37.0, abs=1e-5)  # other converted to self's system
    with pytest.raises(TypeError, match="^Unsupported operand type for -$"):
        e - 5
    with pytest.raises(TypeError):
        e + 5
    with pytest.raises(TypeError):
        TimeSpan.from_days(1) + e
    with pytest.raises(TypeError):
        5 - e
    with pytest.raises(InternalError):
        epoch(26000.0, UTC) - epoch(26000.0, TT)


def test_comparisons_look_at_counts():
    utc, tai = epoch(26000.0), epoch(26000.0, TAI)
    assert not utc == tai and not utc != tai
    assert utc == epoch(26000.0) and utc != epoch(26000.5)
    assert epoch(1.0, TT) < epoch(2.0, UTC) <= epoch(2.0, TAI) and epoch(3.0) > epoch(2.0, UT1) >= epoch(2.0)
    assert not utc == 26000.0 and utc != "x"
    with pytest.raises(TypeError):
        utc < 5  # noqa: B015
    with pytest.raises(TypeError):
        hash(utc)


def test_epoch_interface():
    with pytest.raises(TypeError, match="^No constructor defined for Epoch$"):
        Epoch()
    with pytest.raises(TypeError, match="^argument 'time_system': 'int' object cannot be converted to 'TimeSystem'$"):
        Epoch.from_days_since_1950(1.0, 0)
    with pytest.raises(TypeError, match="^argument 'components': 'str' object cannot be converted to 'TimeComponents'$"):
        Epoch.from_time_components("2024-01-01T00:00:00", UTC)
    assert Epoch.to_system.__text_signature__ == "($self, time_system)"
    assert Epoch.from_iso.__text_signature__ == "(iso, time_system)"
    with pytest.raises(AttributeError):
        epoch(1.0).days_since_1950 = 2.0
