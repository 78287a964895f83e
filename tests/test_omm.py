"""OMM (CCSDS 502.0-B-3) in KVN, XML, JSON and CSV, catalog numbers past five digits, element set
and revolution numbers; python sgp4's OMM reader and exporter are the independent references."""

import csv
import datetime
import io
import json
import math
import os
import random
import xml.etree.ElementTree as ElementTree
from fractions import Fraction

import pytest
from sgp4 import exporter, omm
from sgp4.api import WGS72, Satrec

from vastorin import _vastorin
from vastorin.catalogs import TLECatalog
from vastorin.elements import KeplerianElements, KeplerianState, TLE
from vastorin.enums import Classification, KeplerianType, ReferenceFrame, TimeSystem
from vastorin.propagation import ForceProperties, InertialPropagator
from vastorin.time import Epoch

from conftest import run_python
from tle_data import three_line_sets

ISS = ("ISS (ZARYA)", "1 25544U 98067A   23248.54842295  .00012769  00000+0  22936-3 0  9997",
       "2 25544  51.6416 290.4299 0005730  30.5282 329.6013 15.50207987414010")
XP = ("XP_SAT", "1 25544U 98067A   23248.54842295  .01200000  00000-0  25000-1 4  9990", ISS[2])
ENCODINGS = ["kvn", "xml", "json", "csv"]


def record(tle):
    """Every field a record keeps, for exact comparison."""
    return (tle.norad_id, tle.name, tle.designator, tle.classification, tle.type, tle.epoch.days_since_1950,
            tle.inclination, tle.raan, tle.eccentricity, tle.argument_of_perigee, tle.mean_anomaly,
            tle.mean_motion, tle.mean_motion_dot, tle.mean_motion_dot_dot, tle.b_star, tle.b_term, tle.agom,
            tle.element_set_number, tle.revolution_number)


def iss_fields(**changes):
    fields = TLE.from_lines(*ISS).to_omm()
    for key, value in changes.items():
        if value is None:
            fields.pop(key, None)
        else:
            fields[key] = value
    return fields


# ---------------------------------------------------------------------------------------------
# The record

def test_element_set_and_revolution_numbers_are_kept():
    tle = TLE.from_lines(*ISS)
    assert (tle.element_set_number, tle.revolution_number) == (999, 41401)
    assert tle.lines[0][64:68] == " 999" and tle.lines[1][63:68] == "41401"
    state = KeplerianState(tle.epoch, KeplerianElements(6790.0, 0.001, 51.6, 10.0, 20.0, 30.0),
                           ReferenceFrame.TEME, KeplerianType.MeanKozaiGP)
    built = _vastorin._new_tle(25544, state, ForceProperties(0.0, 1.0, 0.003, 1.0, 1.0, 0.0, 0.0))
    assert (built.element_set_number, built.revolution_number) == (0, 0)


@pytest.mark.parametrize("number, text", [(339999, "Z9999"), (340000, None), (999999999, None), (0, "00000")])
def test_catalog_numbers(number, text):
    tle = TLE.from_omm(iss_fields(NORAD_CAT_ID=number))
    assert tle.norad_id == number
    assert record(TLE.from_omm(tle.to_omm())) == record(tle)
    if text is None:
        with pytest.raises(ValueError, match=f"^catalog number {number} cannot be written as TLE text$"):
            tle.lines  # noqa: B018
    else:
        assert tle.lines[0][2:7] == text and tle.lines[1][2:7] == text


def test_every_key_mode_takes_nine_digit_catalog_numbers():
    result = run_python("""
        from vastorin import saal
        from vastorin.elements import TLE
        from vastorin.enums import SAALKeyMode
        from vastorin.propagation import InertialPropagator
        fields = TLE.from_lines(
            "1 25544U 98067A   23248.54842295  .00012769  00000+0  22936-3 0  9997",
            "2 25544  51.6416 290.4299 0005730  30.5282 329.6013 15.50207987414010").to_omm()
        fields["NORAD_CAT_ID"] = 999999999
        tle = TLE.from_omm(fields)
        state = InertialPropagator.from_tle(tle).get_cartesian_state_at_epoch(tle.epoch)
        print(tle.norad_id, state is not None)
        del tle
        saal.set_key_mode(SAALKeyMode.NoDuplicates)
        first = TLE.from_omm(fields)
        try:
            TLE.from_omm(fields)
        except ValueError as error:
            print("refused:", "999999999 is already loaded" in str(error))
        fields["NORAD_CAT_ID"] = 999999998
        print(TLE.from_omm(fields).norad_id)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split("\n")[:3] == ["999999999 True", "refused: True", "999999998"]


# ---------------------------------------------------------------------------------------------
# TLE.from_omm and TLE.to_omm

def test_to_omm_is_celestraks_json_form():
    fields = TLE.from_lines(*ISS).to_omm()
    assert list(fields) == ["OBJECT_NAME", "OBJECT_ID", "EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION",
                            "RA_OF_ASC_NODE", "ARG_OF_PERICENTER", "MEAN_ANOMALY", "EPHEMERIS_TYPE",
                            "CLASSIFICATION_TYPE", "NORAD_CAT_ID", "ELEMENT_SET_NO", "REV_AT_EPOCH", "BSTAR",
                            "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT"]
    assert fields["OBJECT_ID"] == "1998-067A" and fields["EPOCH"] == "2023-09-05T13:09:43.742880"
    assert (fields["MEAN_MOTION"], fields["BSTAR"], fields["MEAN_MOTION_DOT"]) == (15.50207987, 0.00022936, 0.00012769)
    assert (fields["NORAD_CAT_ID"], fields["ELEMENT_SET_NO"], fields["REV_AT_EPOCH"]) == (25544, 999, 41401)


def test_text_values_as_space_track_gives_them():
    fields = {key: str(value) for key, value in iss_fields().items()}
    assert record(TLE.from_omm(fields)) == record(TLE.from_lines(*ISS))


@pytest.mark.parametrize("text", ["-.00012769", "1.5e-3", "+.5", "-0.0", "5.", " 7.25 ", "1E+2", "4e-320", "1e-400",
                                  "0.000000000000000000000000000001234", "12345678901234567890.5", "9007199254740993"])
def test_numbers_as_text_read_as_python_reads_them(text):
    value = TLE.from_omm(iss_fields(MEAN_MOTION_DOT=text)).mean_motion_dot
    assert value == float(text) and math.copysign(1.0, value) == math.copysign(1.0, float(text))


@pytest.mark.parametrize("text, outcome", [
    ("+007", 7), (" 25544 ", 25544), ("-0", 0), ("999999999", 999999999),
    ("-1", "NORAD_CAT_ID: -1 is outside 0-999999999"), ("000001000000000", "is not a whole number"),
    ("100000000000", "NORAD_CAT_ID: 100000000000 is outside 0-999999999"), ("1e3", "'1e3' is not a whole number"),
    ("25_544", "'25_544' is not a whole number"), ("+", "'\\+' is not a whole number"),
])
def test_whole_numbers_as_text(text, outcome):
    if isinstance(outcome, int):
        assert TLE.from_omm(iss_fields(NORAD_CAT_ID=text)).norad_id == outcome == int(text)
    else:
        with pytest.raises(ValueError, match=outcome):
            TLE.from_omm(iss_fields(NORAD_CAT_ID=text))


@pytest.mark.parametrize("header", [
    {"CCSDS_OMM_VERS": "2.0", "MEAN_ELEMENT_THEORY": "SGP/SGP4"}, {"CCSDS_OMM_VERS": 3.0},
    {"CENTER_NAME": "EARTH", "REF_FRAME": "TEME", "TIME_SYSTEM": "UTC", "MEAN_ELEMENT_THEORY": "SGP4"},
    {"CREATION_DATE": "2026-05-30T12:00:00", "ORIGINATOR": "18 SPCS", "DECAY_DATE": None, "TLE_LINE1": "1 25544U"},
])
def test_header_keywords_that_are_read(header):
    assert record(TLE.from_omm({**iss_fields(), **header})) == record(TLE.from_lines(*ISS))


def test_defaults_of_the_optional_keywords():
    mandatory = ("EPOCH", "NORAD_CAT_ID", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION", "RA_OF_ASC_NODE",
                 "ARG_OF_PERICENTER", "MEAN_ANOMALY")
    tle = TLE.from_omm({key: value for key, value in iss_fields().items() if key in mandatory})
    assert tle.name is None and tle.designator == "" and tle.classification == Classification.Unclassified
    assert tle.type == KeplerianType.MeanKozaiGP
    assert (tle.b_star, tle.mean_motion_dot, tle.mean_motion_dot_dot) == (0.0, 0.0, 0.0)
    assert (tle.element_set_number, tle.revolution_number) == (0, 0)
    assert tle.to_omm()["OBJECT_ID"] == "UNKNOWN"
    assert TLE.from_omm(tle.to_omm()).designator == ""


@pytest.mark.parametrize("epoch", [
    "2023-09-05T13:09:43.742880", "2023-09-05T13:09:43.742880Z", "2023-248T13:09:43.742880",
    "2023-248T13:09:43.742880000Z", "2023-09-05T13:09:43.74288",
])
def test_epoch_forms(epoch):
    assert TLE.from_omm(iss_fields(EPOCH=epoch)).epoch.days_since_1950 == TLE.from_lines(*ISS).epoch.days_since_1950


def test_epoch_is_the_double_nearest_to_the_exact_day_count():
    # Reference: the exact day count as a Fraction from the calendar of the standard library.
    rng = random.Random(13)
    fields = iss_fields()
    for _ in range(300):
        year, day, hour, minute, second = (rng.randrange(1900, 3000), rng.randrange(1, 366), rng.randrange(24),
                                           rng.randrange(60), rng.randrange(60))
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randrange(21)))
        fields["EPOCH"] = f"{year:04d}-{day:03d}T{hour:02d}:{minute:02d}:{second:02d}" + ("." + digits if digits else "")
        days = (datetime.date(year, 1, 1) + datetime.timedelta(days=day - 1)).toordinal() - \
            datetime.date(1949, 12, 31).toordinal()
        seconds = hour * 3600 + minute * 60 + second + (Fraction(int(digits), 10 ** len(digits)) if digits else 0)
        assert TLE.from_omm(fields).epoch.days_since_1950 == float(days + Fraction(seconds) / 86400), fields["EPOCH"]


@pytest.mark.parametrize("object_id, designator", [
    ("1998-067A", "98067A"), ("2023-123ABC", "23123ABC"), ("1998-067", "98067"), ("UNKNOWN", ""),
    ("", ""), ("ANALYST", "ANALYST"),
])
def test_object_id_and_designator(object_id, designator):
    tle = TLE.from_omm(iss_fields(OBJECT_ID=object_id))
    assert tle.designator == designator
    assert TLE.from_omm(tle.to_omm()).designator == designator


def test_extended_theory_is_sgp4_xp_with_bterm_and_agom(tmp_path):
    tle = TLE.from_lines(*XP)
    fields = tle.to_omm()
    assert (fields["EPHEMERIS_TYPE"], fields["BTERM"], fields["AGOM"]) == (4, 0.025, 0.012)
    assert record(TLE.from_omm(fields)) == record(tle)
    catalog = TLECatalog()
    catalog.add(tle)
    for encoding in ENCODINGS:
        path = tmp_path / f"xp.{encoding}"
        catalog.to_omm_file(str(path), encoding)
        if encoding in ("kvn", "xml"):
            assert "SGP4-XP" in path.read_text()
        loaded = TLECatalog.from_omm_file(str(path))
        (back,) = [loaded[key] for key in loaded.keys()]
        assert record(back) == record(tle), encoding


# ---------------------------------------------------------------------------------------------
# Files: round trips over the real catalog, python sgp4 as the reader and the writer

def catalog_records(name="catalog_3le_2023-09.txt"):
    return [TLE.from_lines(*group) for group in three_line_sets(name)]


@pytest.fixture(scope="module")
def catalog():
    catalog = TLECatalog()
    for tle in catalog_records():
        catalog.add(tle)
    return catalog


@pytest.mark.parametrize("encoding", ENCODINGS)
def test_whole_catalog_round_trips_through_every_encoding(catalog, encoding, tmp_path):
    path = tmp_path / f"catalog.{encoding}"
    catalog.to_omm_file(str(path), encoding)
    back = TLECatalog.from_omm_file(str(path))
    assert back.count == catalog.count and back.name == str(path)
    by_lines = {catalog[k].lines + (catalog[k].name,): record(catalog[k]) for k in catalog.keys()}
    alpha5 = 0
    for key in back.keys():
        tle = back[key]
        assert by_lines[tle.lines + (tle.name,)] == record(tle)
        alpha5 += tle.norad_id >= 100000
    assert alpha5 == 261


def days_since_1950(epoch_text: str) -> float:
    """python sgp4's EPOCH text as the double nearest to its exact day count."""
    moment = datetime.datetime.fromisoformat(epoch_text.rstrip("Z"))
    day = moment.date().toordinal() - datetime.date(1949, 12, 31).toordinal()
    seconds = Fraction(moment.hour * 3600 + moment.minute * 60 + moment.second) + Fraction(moment.microsecond, 10**6)
    return float(day + seconds / 86400)


def reference_from_omm(fields) -> Satrec:
    """python sgp4 initialised from its own reading of the OMM fields in the AFSPC mode 'a' (its
    omm.initialize uses mode 'i', which moves deep-space sets by kilometres)."""
    sat = Satrec()
    rev_per_day = 2 * math.pi / 1440.0
    sat.sgp4init(WGS72, "a", int(fields["NORAD_CAT_ID"]) % 100000, days_since_1950(fields["EPOCH"]),
                 float(fields["BSTAR"]), float(fields["MEAN_MOTION_DOT"]) * rev_per_day / 1440.0,
                 float(fields["MEAN_MOTION_DDOT"]) * rev_per_day / 1440.0**2, float(fields["ECCENTRICITY"]),
                 math.radians(float(fields["ARG_OF_PERICENTER"])), math.radians(float(fields["INCLINATION"])),
                 math.radians(float(fields["MEAN_ANOMALY"])), float(fields["MEAN_MOTION"]) * rev_per_day,
                 math.radians(float(fields["RA_OF_ASC_NODE"])))
    return sat


@pytest.mark.parametrize("encoding, parse", [("xml", omm.parse_xml), ("csv", omm.parse_csv)])
def test_python_sgp4_reads_what_we_write(catalog, encoding, parse, tmp_path):
    # 1 mm: both sides run SGP4 on the same numbers; the files carry 16 significant digits.
    path = tmp_path / f"catalog.{encoding}"
    catalog.to_omm_file(str(path), encoding)
    ours = {(tle.norad_id, tle.epoch.days_since_1950): tle for tle in (catalog[k] for k in catalog.keys())}
    with open(path) as handle:
        parsed = list(parse(handle))
    assert len(parsed) == catalog.count
    failures = []
    for fields in parsed:
        tle = ours[(int(fields["NORAD_CAT_ID"]), days_since_1950(fields["EPOCH"]))]
        reference = reference_from_omm(fields)
        propagator = InertialPropagator.from_tle(tle)
        apoapsis = propagator.keplerian_state.apoapsis
        epoch_days = tle.epoch.days_since_1950
        for minutes in (-4320.0, 0.0, 4320.0):
            t = epoch_days + minutes / 1440.0
            state = propagator.get_cartesian_state_at_epoch(Epoch.from_days_since_1950(t, TimeSystem.UTC))
            error, r, _ = reference.sgp4_tsince((t - epoch_days) * 1440.0)
            if state is None or error != 0:
                assert (state is None) == (error != 0), fields["OBJECT_ID"]
                continue
            if math.dist(r, (0, 0, 0)) > 10 * apoapsis:  # SGP4's drag polynomial blown up (see test_propagation)
                continue
            if math.dist(r, (state.position.x, state.position.y, state.position.z)) > 1e-6:
                failures.append((fields["OBJECT_ID"], minutes))
    assert failures == []


def exporter_files(tmp_path, sets):
    """The four encodings of python sgp4's export_omm records, written here."""
    exported = []
    for name, line_1, line_2 in sets:
        exported.append(exporter.export_omm(Satrec.twoline2rv(line_1, line_2, WGS72),
                                            name.removeprefix("0 ").strip()))
    paths = {}
    paths["json"] = tmp_path / "exported.json"
    paths["json"].write_text(json.dumps(exported))
    paths["csv"] = tmp_path / "exported.csv"
    with open(paths["csv"], "w", newline="") as handle:
        writer = csv.DictWriter(handle, fieldnames=list(exported[0]))
        writer.writeheader()
        writer.writerows(exported)
    paths["kvn"] = tmp_path / "exported.kvn"
    paths["kvn"].write_text("".join("CCSDS_OMM_VERS = 2.0\n" + "".join(f"{k} = {v}\n" for k, v in fields.items())
                                    for fields in exported))
    root = ElementTree.Element("ndm")
    for fields in exported:
        message = ElementTree.SubElement(root, "omm", id="CCSDS_OMM_VERS", version="2.0")
        segment = ElementTree.SubElement(ElementTree.SubElement(message, "body"), "segment")
        metadata = ElementTree.SubElement(segment, "metadata")
        data = ElementTree.SubElement(segment, "data")
        for key, value in fields.items():
            parent = metadata if key in ("OBJECT_NAME", "OBJECT_ID", "CENTER_NAME", "REF_FRAME", "TIME_SYSTEM",
                                         "MEAN_ELEMENT_THEORY") else data
            ElementTree.SubElement(parent, key).text = str(value)
    paths["xml"] = tmp_path / "exported.xml"
    paths["xml"].write_text(ElementTree.tostring(root, encoding="unicode"))
    return paths


@pytest.mark.parametrize("encoding", ENCODINGS)
def test_files_from_python_sgp4s_exporter_load(encoding, tmp_path):
    # The exporter cannot write a blank designator.
    sets = [s for s in three_line_sets("catalog_3le_2023-09.txt")[::40] + three_line_sets("celestrak_geo_20260530.tle")
            if s[1][9:17].strip()]
    path = exporter_files(tmp_path, sets)[encoding]
    loaded = TLECatalog.from_omm_file(str(path))
    by_number = {}
    for key in loaded.keys():
        by_number.setdefault(loaded[key].norad_id, []).append(loaded[key])
    assert loaded.count == len(sets)
    for name, line_1, line_2 in sets:
        text = TLE.from_lines(name, line_1, line_2)
        candidates = [t for t in by_number[text.norad_id] if abs(t.epoch.days_since_1950 - text.epoch.days_since_1950)
                      < 2e-11]  # the exporter cuts the epoch to whole microseconds
        assert candidates, line_1
        tle = candidates[0]
        assert (tle.name, tle.designator, tle.classification, tle.type, tle.element_set_number,
                tle.revolution_number) == (text.name, text.designator, text.classification, text.type,
                                           text.element_set_number, text.revolution_number)
        assert [tle.inclination, tle.raan, tle.eccentricity, tle.argument_of_perigee, tle.mean_anomaly,
                tle.mean_motion, tle.b_star, tle.mean_motion_dot, tle.mean_motion_dot_dot] == pytest.approx(
            [text.inclination, text.raan, text.eccentricity, text.argument_of_perigee, text.mean_anomaly,
             text.mean_motion, text.b_star, text.mean_motion_dot, text.mean_motion_dot_dot], rel=1e-13, abs=1e-15)


# ---------------------------------------------------------------------------------------------
# Bad input

GOOD_JSON = json.dumps([iss_fields(), iss_fields(NORAD_CAT_ID=25545)])
BILLION_LAUGHS = ('<?xml version="1.0"?><!DOCTYPE ndm [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;">]>'
                  '<ndm><omm><body><segment><metadata><OBJECT_NAME>&b;</OBJECT_NAME></metadata></segment></body>'
                  '</omm></ndm>')


def json_text(*records):
    return json.dumps(list(records))


def csv_text(rows):
    return "\n".join(",".join(row) for row in rows) + "\n"


CSV_HEADER = list(iss_fields())
CSV_ROW = [str(v) for v in iss_fields().values()]


@pytest.mark.parametrize("text, message", [
    (json_text(iss_fields(), iss_fields(MEAN_MOTION=None)), r"record 2 \(OBJECT_ID 1998-067A\): MEAN_MOTION: missing"),
    (json_text(iss_fields(EPOCH=None)), r"record 1 \(OBJECT_ID 1998-067A\): EPOCH: missing"),
    (json_text(iss_fields(NORAD_CAT_ID=None)), "NORAD_CAT_ID: missing"),
    (json_text(iss_fields(ECCENTRICITY=1.0)), r"ECCENTRICITY: 1.0 is outside \[0, 1\)"),
    (json_text(iss_fields(MEAN_MOTION=-15.5)), "MEAN_MOTION: -15.5 is not positive"),
    (json_text(iss_fields(INCLINATION=181.0)), "INCLINATION: 181.0 is outside 0-180 degrees"),
    (json_text(iss_fields(MEAN_MOTION=74.15003757, ECCENTRICITY=0.9336278, INCLINATION=11.0051)),
     "MEAN_MOTION: mean motion 74.15003757 rev/day \\(Kozai\\) with eccentricity 0.9336278"),
    (json_text(iss_fields(NORAD_CAT_ID=1000000000)), "NORAD_CAT_ID: 1000000000 is outside 0-999999999"),
    (json_text(iss_fields(BSTAR="1_0")), "BSTAR: '1_0' is not a number"),
    (json_text(iss_fields(BSTAR=True)), "BSTAR: True is not a number"),
    (json_text(iss_fields(EPHEMERIS_TYPE=6)), "EPHEMERIS_TYPE: 6 is not 0, 2 or 4"),
    (json_text(iss_fields(CLASSIFICATION_TYPE="X")), "CLASSIFICATION_TYPE: 'X' is not U, C or S"),
    (json_text(iss_fields(EPOCH="2023-02-30T00:00:00")), "EPOCH: '2023-02-30T00:00:00' is not a date"),
    (json_text(iss_fields(EPOCH="2023-366T00:00:00")), "EPOCH: '2023-366T00:00:00' is not a date"),
    (json_text(iss_fields(EPOCH="5 Sep 2023")), "EPOCH: '5 Sep 2023' is not an ISO 8601 date and time"),
    (json_text(iss_fields(REF_FRAME="GCRF")), "REF_FRAME: 'GCRF' is not TEME"),
    (json_text(iss_fields(TIME_SYSTEM="TAI")), "TIME_SYSTEM: 'TAI' is not UTC"),
    (json_text(iss_fields(CENTER_NAME="MOON")), "CENTER_NAME: 'MOON' is not EARTH"),
    (json_text(iss_fields(MEAN_ELEMENT_THEORY="DSST")), "MEAN_ELEMENT_THEORY: 'DSST' is not SGP4 or SGP/SGP4"),
    (json_text(iss_fields(MEAN_ELEMENT_THEORY="SGP4", EPHEMERIS_TYPE=4)), "MEAN_ELEMENT_THEORY: 'SGP4' is not SGP4-XP"),
    (json_text(iss_fields(CCSDS_OMM_VERS="1.0")), "CCSDS_OMM_VERS: '1.0' is not one of 2.0, 3.0"),
    (json_text(iss_fields(OBJECT_ID="1998-067A-TOO-LONG")), "OBJECT_ID: '1998-067A-TOO-LONG' is neither"),
    (json_text(iss_fields(MEAN_MOTION=math.nan)), "MEAN_MOTION: nan is not a finite number"),
    ("[1]", "record 1: int in the array, not an object"),
    ('"1998-067A"', "JSON that is not an object or an array of objects"),
    ("25544\n", "JSON that is not an object or an array of objects"),
    ("NAME,LINE_1\nISS,1 25544U\n", "not an OMM file: the CSV header lacks EPOCH, NORAD_CAT_ID"),
    ('[{"a": ', "malformed JSON"),
    ("[" * 100000, "malformed JSON"),
    (csv_text([CSV_HEADER, CSV_ROW, CSV_ROW[:-1]]), r"record 2 \(OBJECT_ID 1998-067A\): a row of 16 cells under a "
                                                   "header of 17 keywords"),
    (csv_text([CSV_HEADER, [c if c != "15.50207987" else "fast" for c in CSV_ROW]]),
     "MEAN_MOTION: 'fast' is not a number"),
    ("<ndm><omm><body></omm></ndm>", "malformed XML"),
    ("<tle/>", r"not an OMM document \(root element <tle>"),
    ("<ndm><omm><header/></omm></ndm>", "record 1: ECCENTRICITY: missing"),
    (BILLION_LAUGHS, "XML that declares a document type or entities is refused"),
    ("CCSDS_OMM_VERS = 2.0\nREF_FRAME = ITRF\n", "REF_FRAME: 'ITRF' is not TEME"),
    ("CCSDS_OMM_VERS = 2.0\nEPOCH\n", "line 2: expected KEYWORD = value"),
    ("COMMENT x\nEPOCH = 1\n", "line 2: EPOCH before the first CCSDS_OMM_VERS"),
    ("", r"no OMM records \(the file is empty\)"),
    (b"\xff\xfe[]", "not UTF-8 text"),
])
def test_bad_files_are_refused_whole(text, message, tmp_path):
    path = tmp_path / "bad.omm"
    if isinstance(text, bytes):
        path.write_bytes(text)
    else:
        path.write_text(text)
    before = _vastorin._engine_key_counts()
    with pytest.raises(ValueError, match=message) as raised:
        TLECatalog.from_omm_file(str(path))
    assert str(raised.value).startswith(f"{path}: ")
    assert _vastorin._engine_key_counts() == before


def test_from_omm_names_the_record_and_keyword():
    with pytest.raises(ValueError, match=r"^OMM record \(OBJECT_ID 1998-067A\): ECCENTRICITY: missing$"):
        TLE.from_omm(iss_fields(ECCENTRICITY=None))
    with pytest.raises(TypeError, match="'list' object is not a mapping"):
        TLE.from_omm([1, 2])


def test_an_osculating_record_is_not_written_as_omm():
    tle = TLE.from_lines(*ISS)
    state = KeplerianState(tle.epoch, KeplerianElements(6790.0, 0.001, 51.6, 10.0, 20.0, 30.0),
                           ReferenceFrame.TEME, KeplerianType.Osculating)
    osculating = _vastorin._new_tle(25544, state, ForceProperties(0.0, 1.0, 0.003, 1.0, 1.0, 0.0, 0.0))
    with pytest.raises(ValueError, match="^a KeplerianType.Osculating record cannot be written as OMM"):
        osculating.to_omm()


def test_writing_refuses_what_a_file_cannot_hold(tmp_path):
    catalog = TLECatalog()
    catalog.add(TLE.from_lines(*ISS))
    with pytest.raises(ValueError, match="^unknown OMM encoding 'yaml' \\(kvn, xml, json or csv\\)$"):
        catalog.to_omm_file(str(tmp_path / "x"), "yaml")
    catalog.add(TLE.from_omm(iss_fields(OBJECT_NAME="TWO\nLINES")))
    with pytest.raises(ValueError, match="OBJECT_NAME 'TWO\\\\nLINES' cannot be written"):
        catalog.to_omm_file(str(tmp_path / "x.kvn"), "kvn")


@pytest.mark.skipif(not os.path.exists("/dev/zero"), reason="no /dev/zero")
def test_a_device_is_refused_before_reading():
    with pytest.raises(ValueError, match="^/dev/zero: not a regular file$"):
        TLECatalog.from_omm_file("/dev/zero")
