"""CCSDS Orbit Mean-elements Messages (OMM, CCSDS 502.0-B-3) for TLE records.

Our own extension: the compiled classes call in here for `TLE.from_omm`, `TLE.to_omm`,
`TLECatalog.from_omm_file` and `TLECatalog.to_omm_file`. The four encodings are read with the
standard library's parsers (json, csv, xml.etree over expat); KVN is a plain list of
"KEYWORD = value" lines. Decisions where the standard and practice leave room:

- Mandatory: EPOCH, NORAD_CAT_ID and the six mean elements. The rest default as TLE text
  does: BSTAR, MEAN_MOTION_DOT, MEAN_MOTION_DDOT, ELEMENT_SET_NO, REV_AT_EPOCH and
  EPHEMERIS_TYPE 0, CLASSIFICATION_TYPE U, no name, a blank designator. An empty value (an
  empty CSV cell, JSON null) is an absent keyword.
- MEAN_MOTION, MEAN_MOTION_DOT and MEAN_MOTION_DDOT carry the TLE fields as they stand (the
  Kozai mean motion for element type 0; the derivatives as written in TLE text, not divided
  again), as CelesTrak and python sgp4 do.
- Element type 4 (our radiation-pressure extension) is MEAN_ELEMENT_THEORY SGP4-XP, with its
  BTERM and AGOM keywords; types 0 and 2 are SGP4 (or SGP/SGP4).
- OBJECT_ID "1998-067A" is the designator "98067A"; a blank designator is OBJECT_ID UNKNOWN;
  an OBJECT_ID of any other form is the designator as it stands.
- Numbers are written with at most 16 significant digits, which gives back every value TLE
  text holds exactly; EPOCH to the microsecond, or finer when a microsecond would not give
  back the record's day count.
- XML that declares a document type (and with it, entities) is refused, so that a file cannot
  expand itself in memory.

Every failure on input is a ValueError naming the file, the record (1-based position, and its
OBJECT_ID when known) and the keyword; a file is read whole before any record is made.
"""
from __future__ import annotations

import csv
import datetime
import io
import json
import math
import re
import xml.etree.ElementTree as ElementTree
from collections.abc import Mapping

from vastorin.elements import TLE
from vastorin.enums import Classification, KeplerianType

ENCODINGS = ("kvn", "xml", "json", "csv")

# CelesTrak's order of the keywords of one element set.
KEYWORDS = ("OBJECT_NAME", "OBJECT_ID", "EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION",
            "RA_OF_ASC_NODE", "ARG_OF_PERICENTER", "MEAN_ANOMALY", "EPHEMERIS_TYPE", "CLASSIFICATION_TYPE",
            "NORAD_CAT_ID", "ELEMENT_SET_NO", "REV_AT_EPOCH", "BSTAR", "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT")
XP_KEYWORDS = ("BTERM", "AGOM")

# Where the keywords sit in a KVN or XML message.
METADATA = ("OBJECT_NAME", "OBJECT_ID", "CENTER_NAME", "REF_FRAME", "TIME_SYSTEM", "MEAN_ELEMENT_THEORY")
MEAN_ELEMENTS = ("EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION", "RA_OF_ASC_NODE", "ARG_OF_PERICENTER",
                 "MEAN_ANOMALY")
TLE_PARAMETERS = ("EPHEMERIS_TYPE", "CLASSIFICATION_TYPE", "NORAD_CAT_ID", "ELEMENT_SET_NO", "REV_AT_EPOCH",
                  "BSTAR", "BTERM", "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT", "AGOM")

MANDATORY = ("EPOCH", "NORAD_CAT_ID", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION", "RA_OF_ASC_NODE",
             "ARG_OF_PERICENTER", "MEAN_ANOMALY")
MAX_CATALOG_NUMBER = 999_999_999
MAX_COUNTER = 999_999_999
WRITTEN_VERSION = "3.0"
READ_VERSIONS = ("2.0", "3.0")
THEORIES = {0: ("SGP4", "SGP/SGP4"), 2: ("SGP4", "SGP/SGP4"), 4: ("SGP4-XP",)}
REQUIRED_VALUES = {"CENTER_NAME": "EARTH", "REF_FRAME": "TEME", "TIME_SYSTEM": "UTC"}
CLASSIFICATIONS = {"U": Classification.Unclassified, "C": Classification.Confidential,
                   "S": Classification.Secret}
# The enumerations compare equal but do not hash.
EPHEMERIS_TYPES = ((KeplerianType.MeanKozaiGP, 0), (KeplerianType.MeanBrouwerGP, 2), (KeplerianType.MeanBrouwerXP, 4))

INTEGER = re.compile(r"[+-]?[0-9]{1,12}")
# Seconds may carry any number of decimals up to 20 (far below the resolution of a day count).
CALENDAR_EPOCH = re.compile(r"([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\.([0-9]{1,20}))?Z?")
ORDINAL_EPOCH = re.compile(r"([0-9]{4})-([0-9]{3})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\.([0-9]{1,20}))?Z?")
OBJECT_ID = re.compile(r"([0-9]{4})-([0-9]{3})([A-Z]{0,3})")
DESIGNATOR = re.compile(r"([0-9]{2})([0-9]{3})([A-Z]{0,3})")
DECLARATION = re.compile(r"<!(?:DOCTYPE|ENTITY)", re.IGNORECASE)

SECONDS_PER_DAY = 86400
# 1950 January 0.0 (1949 December 31, 00:00), day 0 of the day count.
DAY_ZERO = datetime.date(1949, 12, 31).toordinal()
UNKNOWN_OBJECT_ID = "UNKNOWN"


class RecordError(ValueError):
    """A keyword of one record that cannot be read; the caller adds where the record is."""


# ---------------------------------------------------------------------------------------------
# Values of one record

def _absent(value) -> bool:
    return value is None or (isinstance(value, str) and not value.strip())


# float() and int() read text in ways a keyword value may not take (underscores between
# digits, digits of other scripts); text with neither reads as the regular expressions say.
def _plain(text: str) -> bool:
    return text.isascii() and "_" not in text


def _number(fields: Mapping, keyword: str, default: float | None = None) -> float:
    value = fields.get(keyword)
    if value.__class__ is str:
        try:
            number = float(value)
        except ValueError:
            if value.strip():
                raise RecordError(f"{keyword}: {value!r} is not a number") from None
            value = None
        else:
            # Plain text that float() reads is a decimal number, or "nan" or "inf" spelt out.
            if not _plain(value):
                raise RecordError(f"{keyword}: {value!r} is not a number")
            if not math.isfinite(number):
                raise RecordError(f"{keyword}: {value!r} is not a finite number")
            return number
    if value is None:
        if default is None:
            raise RecordError(f"{keyword}: missing")
        return default
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        try:
            number = float(value)
        except OverflowError:
            number = math.inf
        if not math.isfinite(number):
            raise RecordError(f"{keyword}: {value!r} is not a finite number")
        return number
    raise RecordError(f"{keyword}: {value!r} is not a number")


def _integer(fields: Mapping, keyword: str, default: int | None, low: int, high: int) -> int:
    value = fields.get(keyword)
    if value.__class__ is str:
        text = value.strip()
        if not text:
            value = None
        elif INTEGER.fullmatch(text):
            value = int(text)
        else:
            raise RecordError(f"{keyword}: {value!r} is not a whole number")
    elif isinstance(value, float) and value.is_integer():
        value = int(value)
    if value is None:
        if default is None:
            raise RecordError(f"{keyword}: missing")
        return default
    if not isinstance(value, int) or isinstance(value, bool):
        raise RecordError(f"{keyword}: {value!r} is not a whole number")
    if not low <= value <= high:
        raise RecordError(f"{keyword}: {value} is outside {low}-{high}")
    return value


def _text(fields: Mapping, keyword: str) -> str | None:
    value = fields.get(keyword)
    if value is None:
        return None
    if not isinstance(value, str):
        raise RecordError(f"{keyword}: {value!r} is not text")
    return value.strip()


def _days_since_1950(text: str) -> float:
    """The day count (UTC, since 1950 January 0.0) of an ISO 8601 epoch, rounded once from the
    exact decimal value."""
    match = CALENDAR_EPOCH.fullmatch(text)
    try:
        if match:
            year, month, day, hour, minute, second, fraction = match.groups()
            date = datetime.date(int(year), int(month), int(day))
        else:
            match = ORDINAL_EPOCH.fullmatch(text)
            if not match:
                raise RecordError(f"EPOCH: {text!r} is not an ISO 8601 date and time")
            year, day_of_year, hour, minute, second, fraction = match.groups()
            if int(day_of_year) < 1:
                raise ValueError("day of the year 0")
            date = datetime.date(int(year), 1, 1) + datetime.timedelta(days=int(day_of_year) - 1)
            if date.year != int(year):
                raise ValueError("day of the year past the last day")
    except (ValueError, OverflowError) as error:
        if isinstance(error, RecordError):
            raise
        raise RecordError(f"EPOCH: {text!r} is not a date ({error})") from None
    if int(hour) > 23 or int(minute) > 59 or int(second) > 59:
        raise RecordError(f"EPOCH: {text!r} is not a time of day (hours 0-23, minutes and seconds 0-59)")
    fraction = fraction or ""
    scale = 10 ** len(fraction)
    seconds = (date.toordinal() - DAY_ZERO) * SECONDS_PER_DAY + int(hour) * 3600 + int(minute) * 60 + int(second)
    # Integers divide correctly rounded: the day count is the double nearest to the exact value.
    return (seconds * scale + int(fraction or "0")) / (SECONDS_PER_DAY * scale)


def _epoch(fields: Mapping) -> float:
    value = fields.get("EPOCH")
    if _absent(value):
        raise RecordError("EPOCH: missing")
    if not isinstance(value, str):
        raise RecordError(f"EPOCH: {value!r} is not text")
    return _days_since_1950(value.strip())


def _designator(object_id: str | None) -> str:
    if object_id is None or object_id in ("", UNKNOWN_OBJECT_ID):
        return ""
    match = OBJECT_ID.fullmatch(object_id)
    if match:
        year, launch, piece = match.groups()
        return year[2:] + launch + piece
    if len(object_id) > 8 or not all(" " <= c <= "~" for c in object_id):
        raise RecordError(f"OBJECT_ID: {object_id!r} is neither YYYY-NNNP{{PP}} nor a designator of at most "
                          "8 printable ASCII characters")
    return object_id


def _check_header(fields: Mapping, ephemeris_type: int) -> None:
    version = fields.get("CCSDS_OMM_VERS")
    if not _absent(version):
        text = str(float(version)) if isinstance(version, (int, float)) and not isinstance(version, bool) \
            else str(version).strip()
        if text not in READ_VERSIONS:
            raise RecordError(f"CCSDS_OMM_VERS: {version!r} is not one of {', '.join(READ_VERSIONS)}")
    for keyword, required in REQUIRED_VALUES.items():
        value = _text(fields, keyword)
        if value is not None and value != required:
            raise RecordError(f"{keyword}: {value!r} is not {required}")
    theory = _text(fields, "MEAN_ELEMENT_THEORY")
    if theory is not None and theory not in THEORIES[ephemeris_type]:
        raise RecordError(f"MEAN_ELEMENT_THEORY: {theory!r} is not {' or '.join(THEORIES[ephemeris_type])} "
                          f"(element type {ephemeris_type})")


def _record(fields: Mapping) -> TLE:
    theory = _text(fields, "MEAN_ELEMENT_THEORY")
    ephemeris_type = _integer(fields, "EPHEMERIS_TYPE", 4 if theory == "SGP4-XP" else 0, 0, 9)
    if ephemeris_type not in THEORIES:
        raise RecordError(f"EPHEMERIS_TYPE: {ephemeris_type} is not 0, 2 or 4")
    _check_header(fields, ephemeris_type)
    letter = _text(fields, "CLASSIFICATION_TYPE") or "U"
    if letter not in CLASSIFICATIONS:
        raise RecordError(f"CLASSIFICATION_TYPE: {letter!r} is not U, C or S")
    eccentricity = _number(fields, "ECCENTRICITY")
    if not 0.0 <= eccentricity < 1.0:
        raise RecordError(f"ECCENTRICITY: {eccentricity!r} is outside [0, 1)")
    inclination = _number(fields, "INCLINATION")
    if not 0.0 <= inclination <= 180.0:
        raise RecordError(f"INCLINATION: {inclination!r} is outside 0-180 degrees")
    mean_motion = _number(fields, "MEAN_MOTION")
    if not mean_motion > 0.0:
        raise RecordError(f"MEAN_MOTION: {mean_motion!r} is not positive")
    extended = ephemeris_type == 4
    values = (
        _integer(fields, "NORAD_CAT_ID", None, 0, MAX_CATALOG_NUMBER), letter,
        _designator(_text(fields, "OBJECT_ID")), _text(fields, "OBJECT_NAME"), _epoch(fields), ephemeris_type,
        0.0 if extended else _number(fields, "MEAN_MOTION_DOT", 0.0),
        0.0 if extended else _number(fields, "MEAN_MOTION_DDOT", 0.0),
        0.0 if extended else _number(fields, "BSTAR", 0.0),
        _number(fields, "BTERM", 0.0) if extended else 0.0, _number(fields, "AGOM", 0.0) if extended else 0.0,
        inclination, _number(fields, "RA_OF_ASC_NODE"), eccentricity, _number(fields, "ARG_OF_PERICENTER"),
        _number(fields, "MEAN_ANOMALY"), mean_motion, _integer(fields, "ELEMENT_SET_NO", 0, 0, MAX_COUNTER),
        _integer(fields, "REV_AT_EPOCH", 0, 0, MAX_COUNTER))
    try:
        return TLE._from_omm_values(*values)
    except ValueError as error:  # the store's judgement, or text the engine cannot take
        raise RecordError(str(error)) from None


def _object_id_of(fields) -> str | None:
    value = fields.get("OBJECT_ID") if isinstance(fields, Mapping) else None
    return value.strip() if isinstance(value, str) and value.strip() else None


def _where(file: str | None, position: int | None, fields) -> str:
    parts = [f"{file}:"] if file is not None else []
    parts.append(f"record {position}" if position is not None else "OMM record")
    object_id = _object_id_of(fields)
    if object_id is not None:
        parts.append(f"(OBJECT_ID {object_id})")
    return " ".join(parts)


def tle_from_omm(fields) -> TLE:
    if not isinstance(fields, Mapping):
        raise TypeError(f"argument 'fields': '{type(fields).__name__}' object is not a mapping of OMM keywords")
    try:
        return _record(fields)
    except RecordError as error:
        raise ValueError(f"{_where(None, None, fields)}: {error}") from None


# ---------------------------------------------------------------------------------------------
# Values of one record, written

# A value derived by the record (the Kozai mean motion from the semi-major axis, B* from the
# ballistic coefficient) lands a few units of the last place off the decimal it was read from;
# it is written as the shortest decimal within this relative distance, which gives the decimal
# back exactly.
WRITTEN_RELATIVE_TOLERANCE = 1e-15


def _significant_digits(text: str) -> int:
    mantissa = text.partition("e")[0].lstrip("-").replace(".", "").lstrip("0")
    return len(mantissa)


def _written_number(value: float) -> float:
    """At most 16 significant digits (CCSDS): the shortest decimal within 1e-15 of the value."""
    if _significant_digits(repr(value)) <= 14:
        # No other decimal of 14 digits or fewer lies within the tolerance: this one is it.
        return value
    best = float(f"{value:.16g}")
    tolerance = WRITTEN_RELATIVE_TOLERANCE * abs(value)
    for digits in range(15, 0, -1):
        candidate = float(f"{value:.{digits}g}")
        if abs(candidate - value) > tolerance:
            break
        best = candidate
    return best


def _number_text(value: float) -> str:
    return repr(_written_number(value))


def _epoch_text(days_since_1950: float) -> str:
    """ISO 8601 UTC to the microsecond, or with the few more decimals it takes to give back the
    same day count."""
    numerator, denominator = days_since_1950.as_integer_ratio()
    for decimals in (6, 9, 12):
        scale = SECONDS_PER_DAY * 10 ** decimals
        units = (2 * numerator * scale + denominator) // (2 * denominator)  # nearest unit
        if units / scale == days_since_1950:
            break
    days, rest = divmod(units, scale)
    seconds, fraction = divmod(rest, 10 ** decimals)
    moment = datetime.datetime.combine(datetime.date.fromordinal(DAY_ZERO + days), datetime.time()) + \
        datetime.timedelta(seconds=seconds)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{fraction:0{decimals}d}"


def _object_id(designator: str) -> str:
    if not designator:
        return UNKNOWN_OBJECT_ID
    match = DESIGNATOR.fullmatch(designator)
    if not match:
        return designator
    year, launch, piece = match.groups()
    return f"{19 if int(year) >= 57 else 20}{year}-{launch}{piece}"


def _letter(classification: Classification) -> str:
    return next(letter for letter, value in CLASSIFICATIONS.items() if value == classification)


def tle_to_omm(tle: TLE) -> dict:
    ephemeris_type = next(number for kind, number in EPHEMERIS_TYPES if kind == tle.type)
    extended = ephemeris_type == 4
    fields = {}
    if tle.name is not None:
        fields["OBJECT_NAME"] = tle.name
    fields.update({
        "OBJECT_ID": _object_id(tle.designator),
        "EPOCH": _epoch_text(tle.epoch.days_since_1950),
        "MEAN_MOTION": _written_number(tle.mean_motion),
        "ECCENTRICITY": _written_number(tle.eccentricity),
        "INCLINATION": _written_number(tle.inclination),
        "RA_OF_ASC_NODE": _written_number(tle.raan),
        "ARG_OF_PERICENTER": _written_number(tle.argument_of_perigee),
        "MEAN_ANOMALY": _written_number(tle.mean_anomaly),
        "EPHEMERIS_TYPE": ephemeris_type,
        "CLASSIFICATION_TYPE": _letter(tle.classification),
        "NORAD_CAT_ID": tle.norad_id,
        "ELEMENT_SET_NO": tle.element_set_number,
        "REV_AT_EPOCH": tle.revolution_number,
        "BSTAR": _written_number(tle.b_star),
        "MEAN_MOTION_DOT": _written_number(tle.mean_motion_dot),
        "MEAN_MOTION_DDOT": _written_number(tle.mean_motion_dot_dot),
    })
    if extended:
        fields["BTERM"] = _written_number(tle.b_term)
        fields["AGOM"] = _written_number(tle.agom)
    return fields


# ---------------------------------------------------------------------------------------------
# Files

class FileError(ValueError):
    """A file, or one of its records, that cannot be read."""


def _split_kvn(text: str, path: str) -> list[dict]:
    messages: list[dict] = []
    for number, raw in enumerate(text.splitlines(), start=1):
        line = raw.strip()
        if not line or line.startswith("COMMENT"):
            continue
        keyword, equals, value = line.partition("=")
        keyword = keyword.strip()
        if not equals or not keyword:
            raise FileError(f"{path}: line {number}: expected KEYWORD = value, found {raw[:80]!r}")
        value = value.strip()
        if value.endswith("]") and "[" in value:  # units, "15.5 [rev/day]"
            value = value[:value.rindex("[")].strip()
        if keyword == "CCSDS_OMM_VERS":
            messages.append({})
        elif not messages:
            raise FileError(f"{path}: line {number}: {keyword} before the first CCSDS_OMM_VERS")
        if keyword in messages[-1]:
            raise FileError(f"{path}: record {len(messages)}: {keyword} given twice (line {number})")
        messages[-1][keyword] = value
    return messages


def _local(tag) -> str:
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def _leaves(element, fields: dict, path: str, position: int) -> None:
    for child in element:
        name = _local(child.tag)
        if name in ("COMMENT", "USER_DEFINED"):
            continue
        if len(child):
            _leaves(child, fields, path, position)
            continue
        if name in fields:
            raise FileError(f"{path}: record {position}: {name} given twice")
        fields[name] = (child.text or "").strip()


def _split_xml(text: str, path: str) -> list[dict]:
    if DECLARATION.search(text):
        raise FileError(f"{path}: XML that declares a document type or entities is refused")
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        raise FileError(f"{path}: malformed XML: {error}") from None
    if _local(root.tag) == "omm":
        messages = [root]
    elif _local(root.tag) == "ndm":
        messages = [child for child in root if _local(child.tag) == "omm"]
    else:
        raise FileError(f"{path}: not an OMM document (root element <{_local(root.tag)}>, not <ndm> or <omm>)")
    records = []
    for message in messages:
        header = {}
        for child in message:
            if _local(child.tag) == "header":
                _leaves(child, header, path, len(records) + 1)
        if message.get("version") is not None:
            header["CCSDS_OMM_VERS"] = message.get("version")
        for segment in message.iter():
            if _local(segment.tag) == "segment":
                fields = dict(header)
                _leaves(segment, fields, path, len(records) + 1)
                records.append(fields)
    return records


def _split_json(text: str, path: str) -> list:
    try:
        document = json.loads(text)
    except (ValueError, RecursionError) as error:
        raise FileError(f"{path}: malformed JSON: {error}") from None
    if isinstance(document, dict):
        return [document]
    if not isinstance(document, list):
        raise FileError(f"{path}: JSON that is not an object or an array of objects")
    for position, item in enumerate(document, start=1):
        if not isinstance(item, dict):
            raise FileError(f"{path}: record {position}: {type(item).__name__} in the array, not an object")
    return document


def _split_csv(text: str, path: str) -> list[dict]:
    try:
        rows = [row for row in csv.reader(io.StringIO(text, newline="")) if row]
    except csv.Error as error:
        raise FileError(f"{path}: malformed CSV: {error}") from None
    if not rows:
        raise FileError(f"{path}: no CSV header row")
    header = [cell.strip() for cell in rows[0]]
    lacking = [keyword for keyword in MANDATORY if keyword not in header]
    if lacking:
        raise FileError(f"{path}: not an OMM file: the CSV header lacks {', '.join(lacking)}")
    if len(set(header)) != len(header):
        raise FileError(f"{path}: the CSV header names a keyword twice")
    width = len(header)
    for position, row in enumerate(rows[1:], start=1):
        if len(row) != width:
            raise FileError(f"{_where(path, position, dict(zip(header, row)))}: a row of {len(row)} cells under "
                            f"a header of {width} keywords")
    # Empty cells are absent keywords, which the readers of values take blank text for; an
    # empty OBJECT_NAME is no name.
    records = [dict(zip(header, row)) for row in rows[1:]]
    if "OBJECT_NAME" in header:
        for fields in records:
            if not fields["OBJECT_NAME"].strip():
                del fields["OBJECT_NAME"]
    return records


def _split(text: str, path: str) -> list:
    start = text.lstrip()
    if not start:
        raise FileError(f"{path}: no OMM records (the file is empty)")
    if start[0] == "<":
        return _split_xml(text, path)
    if start[0] in "[{":
        return _split_json(text, path)
    first_keyword = start.split("=", 1)[0].strip() if "=" in start.split("\n", 1)[0] else ""
    if first_keyword in ("CCSDS_OMM_VERS", "COMMENT") or start.startswith("COMMENT"):
        return _split_kvn(text, path)
    return _split_csv(text, path)


def read_omm_file(path: str) -> list[TLE]:
    """Every record of an OMM file in any of the four encodings, detected from its content."""
    with open(path, "rb") as handle:
        content = handle.read()
    try:
        text = content.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise FileError(f"{path}: not UTF-8 text ({error})") from None
    records = []
    for position, fields in enumerate(_split(text, path), start=1):
        try:
            records.append(_record(fields))
        except RecordError as error:
            records.clear()  # released now, not when the traceback goes
            raise FileError(f"{_where(path, position, fields)}: {error}") from None
    return records


def _writable_text(value: str, keyword: str, position: int) -> str:
    if any(c < " " and c != "\t" for c in value) or value != value.strip():
        raise ValueError(f"record {position}: {keyword} {value!r} cannot be written in an OMM file "
                         "(control characters, or blanks at its ends)")
    return value


def _text_fields(tles) -> list[dict]:
    written = []
    for position, tle in enumerate(tles, start=1):
        fields = tle_to_omm(tle)
        for keyword in ("OBJECT_NAME", "OBJECT_ID"):
            if keyword in fields:
                _writable_text(fields[keyword], keyword, position)
        written.append(fields)
    return written


def _value_text(value) -> str:
    return repr(value) if isinstance(value, float) else str(value)


def _theory(fields: dict) -> str:
    return "SGP4-XP" if fields["EPHEMERIS_TYPE"] == 4 else "SGP4"


def _kvn(records: list[dict], created: str) -> str:
    lines = []
    for fields in records:
        lines += [f"CCSDS_OMM_VERS = {WRITTEN_VERSION}", f"CREATION_DATE = {created}", "ORIGINATOR = vastorin"]
        header = {"CENTER_NAME": "EARTH", "REF_FRAME": "TEME", "TIME_SYSTEM": "UTC",
                  "MEAN_ELEMENT_THEORY": _theory(fields)}
        for keyword in METADATA:
            value = fields.get(keyword, header.get(keyword))
            if value is not None:
                lines.append(f"{keyword} = {value}")
        for keyword in MEAN_ELEMENTS + TLE_PARAMETERS:
            if keyword in fields:
                lines.append(f"{keyword} = {_value_text(fields[keyword])}")
        lines.append("")
    return "\n".join(lines)


def _xml(records: list[dict], created: str) -> str:
    root = ElementTree.Element("ndm")
    for fields in records:
        message = ElementTree.SubElement(root, "omm", id="CCSDS_OMM_VERS", version=WRITTEN_VERSION)
        header = ElementTree.SubElement(message, "header")
        ElementTree.SubElement(header, "CREATION_DATE").text = created
        ElementTree.SubElement(header, "ORIGINATOR").text = "vastorin"
        segment = ElementTree.SubElement(ElementTree.SubElement(message, "body"), "segment")
        metadata = ElementTree.SubElement(segment, "metadata")
        values = {"CENTER_NAME": "EARTH", "REF_FRAME": "TEME", "TIME_SYSTEM": "UTC",
                  "MEAN_ELEMENT_THEORY": _theory(fields), **fields}
        for keyword in METADATA:
            if keyword in values:
                ElementTree.SubElement(metadata, keyword).text = values[keyword]
        data = ElementTree.SubElement(segment, "data")
        for group, keywords in (("meanElements", MEAN_ELEMENTS), ("tleParameters", TLE_PARAMETERS)):
            element = ElementTree.SubElement(data, group)
            for keyword in keywords:
                if keyword in fields:
                    ElementTree.SubElement(element, keyword).text = _value_text(fields[keyword])
    ElementTree.indent(root)
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + ElementTree.tostring(root, encoding="unicode") + "\n"


def _csv(records: list[dict]) -> str:
    keywords = list(KEYWORDS)
    if any(fields["EPHEMERIS_TYPE"] == 4 for fields in records):
        keywords += XP_KEYWORDS
    out = io.StringIO(newline="")
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(keywords)
    for fields in records:
        writer.writerow([_value_text(fields[k]) if k in fields else "" for k in keywords])
    return out.getvalue()


def write_omm_file(tles, path: str, encoding: str) -> None:
    """Writes records as one OMM file in the given encoding."""
    if encoding not in ENCODINGS:
        raise ValueError(f"unknown OMM encoding {encoding!r} (kvn, xml, json or csv)")
    records = _text_fields(tles)
    created = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S")
    if encoding == "kvn":
        text = _kvn(records, created)
    elif encoding == "xml":
        text = _xml(records, created)
    elif encoding == "json":
        text = json.dumps(records, indent=1) + "\n"
    else:
        text = _csv(records)
    with open(path, "w", encoding="utf-8", newline="") as handle:
        handle.write(text)
