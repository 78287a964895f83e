"""CCSDS Orbit Mean-elements Messages (OMM, CCSDS 502.0-B-3) for TLE records.

Our own extension. Files are split into records here, with the standard library's parsers
(json, csv, xml.etree over expat; KVN is a plain list of "KEYWORD = value" lines), and each
record, a mapping of keywords to values, is read into a TLE record by the compiled reader
(src/elements/omm_codec.cpp), which `TLE.from_omm` and `TLECatalog.from_omm_file` call. Records
are written here, for `TLE.to_omm` and `TLECatalog.to_omm_file`. Decisions where the standard
and practice leave room:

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
import gc
import io
import json
import os
import re
import stat
import xml.etree.ElementTree as ElementTree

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
WRITTEN_VERSION = "3.0"
CLASSIFICATIONS = {"U": Classification.Unclassified, "C": Classification.Confidential,
                   "S": Classification.Secret}
# The enumerations compare equal but do not hash.
EPHEMERIS_TYPES = ((KeplerianType.MeanKozaiGP, 0), (KeplerianType.MeanBrouwerGP, 2), (KeplerianType.MeanBrouwerXP, 4))

DESIGNATOR = re.compile(r"([0-9]{2})([0-9]{3})([A-Z]{0,3})")
DECLARATION = re.compile(r"<!(?:DOCTYPE|ENTITY)", re.IGNORECASE)

SECONDS_PER_DAY = 86400
# 1950 January 0.0 (1949 December 31, 00:00), day 0 of the day count.
DAY_ZERO = datetime.date(1949, 12, 31).toordinal()
UNKNOWN_OBJECT_ID = "UNKNOWN"


def _where(file: str, position: int, fields) -> str:
    object_id = fields.get("OBJECT_ID") if isinstance(fields, dict) else None
    if isinstance(object_id, str) and object_id.strip():
        return f"{file}: record {position} (OBJECT_ID {object_id.strip()})"
    return f"{file}: record {position}"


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
    return f"{moment.year:04d}-" + moment.strftime("%m-%dT%H:%M:%S.") + f"{fraction:0{decimals}d}"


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
    ephemeris_type = next((number for kind, number in EPHEMERIS_TYPES if kind == tle.type), None)
    if ephemeris_type is None:
        raise ValueError(f"a {tle.type} record cannot be written as OMM mean elements (element types 0, 2 and 4)")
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
        segments = [segment for segment in message.iter() if _local(segment.tag) == "segment"]
        for segment in segments:
            fields = dict(header)
            _leaves(segment, fields, path, len(records) + 1)
            records.append(fields)
        if not segments:
            # A message without its segment is a record missing every element: refused, not
            # skipped.
            records.append(dict(header))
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


def _split_csv(text: str, path: str) -> tuple[dict, list[list[str]]]:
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
    rows = rows[1:]
    for position, row in enumerate(rows, start=1):
        if len(row) != width:
            raise FileError(f"{_where(path, position, dict(zip(header, row)))}: a row of {len(row)} cells under "
                            f"a header of {width} keywords")
    # The rows as they are, with the column of every keyword: the compiled reader takes an
    # empty cell for an absent keyword (an empty OBJECT_NAME is no name).
    return {keyword: column for column, keyword in enumerate(header)}, rows


def _split(text: str, path: str) -> list | tuple:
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
    if _is_json_scalar(start):
        raise FileError(f"{path}: JSON that is not an object or an array of objects")
    return _split_csv(text, path)


def _is_json_scalar(text: str) -> bool:
    # A lone number, string, true, false or null: JSON, never a CSV header of keywords.
    try:
        json.loads(text)
    except (ValueError, RecursionError):
        return False
    return True


def split_omm_file(path: str) -> list | tuple:
    """The records of an OMM file in any of the four encodings, detected from its content, as
    mappings of keywords to values, or for CSV as the columns of the keywords and the rows; the
    compiled reader reads each into a TLE record."""
    with open(path, "rb") as handle:
        # Only a regular file is read: a device such as /dev/zero would be read until memory
        # runs out.
        if not stat.S_ISREG(os.fstat(handle.fileno()).st_mode):
            raise ValueError(f"{path}: not a regular file")
        return split_omm_bytes(handle.read(), path)


def split_omm_bytes(content: bytes, path: str) -> list | tuple:
    """The records of the content of an OMM file; messages name the file by path."""
    try:
        text = content.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise FileError(f"{path}: not UTF-8 text ({error})") from None
    # A catalog is some hundred thousand new lists, dicts and strings, none of them in a cycle:
    # the cyclic garbage collector, which would walk them again and again as they pile up, is
    # paused while they are made.
    collecting = gc.isenabled()
    gc.disable()
    try:
        return _split(text, path)
    finally:
        if collecting:
            gc.enable()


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
    text = omm_text(tles, encoding)
    with open(path, "w", encoding="utf-8", newline="") as handle:
        handle.write(text)


def omm_text(tles, encoding: str) -> str:
    """The text of one OMM file of the records in the given encoding."""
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
    return text
