"""TLE catalogs: reading two- and three-line files, the errors of malformed files, the
catalog's keyed copies and its plot data."""

import os

import pytest

from vastorin import _vastorin
from vastorin.catalogs import TLECatalog
from vastorin.elements import TLE, OrbitPlotData, OrbitPlotState
from vastorin.exceptions import InternalError

from conftest import data_file, run_python
from test_propagation import ISS

VANGUARD = ("0 VANGUARD 1",
            "1 00005U 58002B   23247.55317828  .00000013  00000-0 -87682-5 0  9998",
            "2 00005  34.2540 210.6523 1846599 236.8611 104.1274 10.85082828332787")
# A circular orbit: eccentricity 0 exactly.
CIRCULAR = ("1 00005U 58002B   23247.55317828  .00000013  00000-0 -87682-5 0  9999",
            "2 00005  34.2540 210.6523 0000000 236.8611 104.1274 10.85082828332787")


def write(tmp_path, text, name="sets.tle"):
    path = tmp_path / name
    path.write_bytes(text.encode() if isinstance(text, str) else text)
    return str(path)


def key_counts():
    return _vastorin._engine_key_counts()


def test_two_line_file(tmp_path):
    path = write(tmp_path, "\n".join(ISS) + "\n")
    catalog = TLECatalog.from_tle_file(path)
    assert (catalog.count, catalog.name) == (1, path)
    tle = catalog[catalog.keys()[0]]
    reference = TLE.from_lines(*ISS)
    assert (tle.name, tle.norad_id, tle.lines) == (None, 25544, reference.lines)


def test_three_line_file_and_duplicate_objects(tmp_path):
    path = write(tmp_path, "\n".join(VANGUARD * 2))
    catalog = TLECatalog.from_tle_file(path)
    assert catalog.count == 2
    first, second = (catalog[k] for k in catalog.keys())
    assert first.id != second.id
    assert (first.name, second.name, first.norad_id) == ("VANGUARD 1", "VANGUARD 1", 5)


def test_carriage_returns_read_like_line_feeds(tmp_path):
    lf = TLECatalog.from_tle_file(write(tmp_path, "\n".join(VANGUARD) + "\n", "lf.tle"))
    crlf = TLECatalog.from_tle_file(write(tmp_path, "\r\n".join(VANGUARD) + "\r\n", "crlf.tle"))
    assert [lf[k].lines for k in lf.keys()] == [crlf[k].lines for k in crlf.keys()]
    assert [lf[k].name for k in lf.keys()] == [crlf[k].name for k in crlf.keys()]


def test_the_whole_real_catalog_loads_every_set():
    path = data_file("catalog_3le_2023-09.txt")
    lines = path.read_text().splitlines()
    expected = sum(1 for line in lines if line.startswith("1 "))
    before = key_counts()
    catalog = TLECatalog.from_tle_file(str(path))
    assert catalog.count == expected == len(lines) // 3
    norad_ids = {catalog.get(k).norad_id for k in catalog.keys()[:50]}
    assert len(norad_ids) == 50
    del catalog
    assert key_counts() == before


@pytest.mark.parametrize("text, line", [
    ("", 1),
    (ISS[0] + "\n", 1),
    ("\n".join(ISS * 2 + ISS[:1]) + "\n", 5),
    ("\n".join(VANGUARD + VANGUARD[:2]), 4),
    ("\n".join(VANGUARD + VANGUARD[:1]) + "\n", 4),
])
def test_files_that_do_not_divide_into_whole_sets(tmp_path, text, line):
    path = write(tmp_path, text)
    before = key_counts()
    with pytest.raises(ValueError, match=f"^{path}: incomplete element set at line {line}$"):
        TLECatalog.from_tle_file(path)
    assert key_counts() == before


def test_a_line_that_is_not_utf8_is_refused_with_its_number(tmp_path):
    text = ("\n".join(VANGUARD * 3) + "\n").encode()
    lines = text.split(b"\n")
    lines[4] = lines[4][:-1] + b"\xff"
    path = write(tmp_path, b"\n".join(lines))
    before = key_counts()
    with pytest.raises(ValueError, match=f"^{path}: line 5 is not valid UTF-8 text$"):
        TLECatalog.from_tle_file(path)
    assert key_counts() == before
    # Well-formed multi-byte text in a name line is fine.
    catalog = TLECatalog.from_tle_file(write(tmp_path, "\n".join(("0 SPUTNIK Ω",) + VANGUARD[1:]), "named.tle"))
    assert catalog[catalog.keys()[0]].name == "SPUTNIK Ω"


@pytest.mark.parametrize("second_line, error", [
    ("", ValueError),
    ("\u00e92 25544", ValueError),
    ("X 25544", InternalError),
    (" 2 25544", InternalError),
])
def test_the_second_line_decides_the_format(tmp_path, second_line, error):
    path = write(tmp_path, "\n".join([ISS[0], second_line, ISS[1]]))
    with pytest.raises(error, match="^Invalid TLE format$"):
        TLECatalog.from_tle_file(path)


def test_a_set_that_does_not_parse_stops_the_reading_and_releases_what_was_read(tmp_path):
    broken = VANGUARD[:2] + (VANGUARD[2][:20] + "xx" + VANGUARD[2][22:],)
    path = write(tmp_path, "\n".join(VANGUARD + broken + VANGUARD))
    before = key_counts()
    with pytest.raises((ValueError, InternalError)):
        TLECatalog.from_tle_file(path)
    assert key_counts() == before


def test_a_file_that_cannot_be_opened(tmp_path):
    with pytest.raises(InternalError, match="^Unable to open file: No such file or directory$"):
        TLECatalog.from_tle_file(str(tmp_path / "missing.tle"))
    with pytest.raises(InternalError, match="^Unable to open file"):
        TLECatalog.from_tle_file(str(tmp_path))
    # A path with a NUL character cannot be handed to the C library: an internal error, as for
    # every text argument that must become a C string.
    with pytest.raises(InternalError, match="NUL character"):
        TLECatalog.from_tle_file(write(tmp_path, "\n".join(ISS)) + "\0.txt")


@pytest.mark.skipif(not os.path.exists("/dev/zero"), reason="no /dev/zero")
def test_a_device_is_refused_before_reading():
    # An endless device would otherwise be read until memory runs out.
    with pytest.raises(ValueError, match="^/dev/zero: not a regular file$"):
        TLECatalog.from_tle_file("/dev/zero")


def test_entries_go_in_and_come_out_as_copies():
    catalog = TLECatalog()
    assert (catalog.name, catalog.count, catalog.keys()) == (None, 0, [])
    tle = TLE.from_lines(*ISS)
    catalog.add(tle)
    catalog.add(tle)
    assert (catalog.count, catalog.keys()) == (1, [tle.id])
    copy = catalog.get(tle.id)
    assert (copy.id, copy.lines) == (tle.id, tle.lines)
    assert catalog.get("absent") is None
    with pytest.raises(KeyError, match="^'Invalid key: absent'$"):
        catalog["absent"]
    catalog.remove("absent")
    catalog.remove(tle.id)
    assert catalog.count == 0
    catalog.add(tle)
    catalog.clear()
    assert catalog.count == 0


def test_catalog_name():
    catalog = TLECatalog()
    catalog.name = "mine"
    assert catalog.name == "mine"
    with pytest.raises(TypeError, match="^argument 'name': "):
        catalog.name = None
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del catalog.name
    with pytest.raises(TypeError):
        len(catalog)


def test_plot_data_has_one_point_per_set(tmp_path):
    for cls in (OrbitPlotData, OrbitPlotState):
        with pytest.raises(TypeError, match=f"^No constructor defined for {cls.__name__}$"):
            cls()
    empty = TLECatalog().get_plot_data()
    assert (empty.satellite_id, empty.epochs, empty.radii) == ("TLE Catalog", [], [])
    catalog = TLECatalog.from_tle_file(write(tmp_path, "\n".join(CIRCULAR)))
    data = catalog.get_plot_data()
    tle = catalog[catalog.keys()[0]]
    assert data.satellite_id == catalog.name
    assert data.apogee_radii == data.perigee_radii == data.semi_major_axes
    assert data.eccentricities == [0.0] and data.inclinations == [tle.inclination] and data.raans == [tle.raan]
    # Circular: the two-body radius is the semi-major axis.
    assert data.radii[0] == pytest.approx(data.semi_major_axes[0], rel=1e-12)
    assert data.epochs == [tle.epoch.to_iso()]


def test_catalogs_and_their_copies_leave_no_registration_behind(tmp_path):
    path = write(tmp_path, "\n".join(ISS))
    before = key_counts()
    for _ in range(10_000):
        catalog = TLECatalog.from_tle_file(path)
        catalog.get(catalog.keys()[0])
        catalog.add(catalog[catalog.keys()[0]])
    del catalog
    assert key_counts() == before


def test_no_duplicates_mode_counts_every_loaded_copy():
    # Catalog numbers of TLE text and OMM's nine digits are counted apart: both must refuse a
    # second copy, count copies loaded before the mode changed, and free the number with its
    # last copy.
    result = run_python("""
        from vastorin import saal
        from vastorin.elements import TLE
        from vastorin.enums import SAALKeyMode
        base = TLE.from_lines(*%r).to_omm()
        for number in (5, 339999, 999999999):
            fields = dict(base, NORAD_CAT_ID=number)
            saal.set_key_mode(SAALKeyMode.DirectMemoryAccess)
            copies = [TLE.from_omm(fields), TLE.from_omm(fields)]
            saal.set_key_mode(SAALKeyMode.NoDuplicates)
            outcome = []
            for _ in range(3):
                try:
                    TLE.from_omm(fields)
                    outcome.append("loaded")
                except ValueError as error:
                    outcome.append("refused" if "is already loaded" in str(error) else str(error))
                if copies:
                    copies.pop()
            print(number, outcome)
    """ % (CIRCULAR,))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split("\n")[:3] == [f"{n} ['refused', 'refused', 'loaded']" for n in (5, 339999, 999999999)]
