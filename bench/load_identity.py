"""Bit-identity check for changes to catalog and OMM loading: every record of the real catalog,
read from TLE text and from OMM CSV and JSON, with every attribute, its regenerated lines and
its SGP4 states, written out as exact text (float.hex), so that the output of two builds can
be compared byte for byte.

    .venv/bin/python bench/load_identity.py OUT.txt        # then: cmp before.txt after.txt

Each record: its fields, its lines, the two-body state of its mean elements, and its SGP4 states (scalar path) at
its epoch and at -1, +0.5 and +3 days from it; then the batched states of the whole catalog at
three instants of the catalog's month. Records are listed by catalog number and lines, which
is independent of the order in which a catalog keeps its keys.
"""

import sys
import tempfile
from pathlib import Path

from vastorin.bodies import Constellation, Satellite
from vastorin.catalogs import TLECatalog
from vastorin.enums import TimeSystem
from vastorin.time import Epoch, TimeSpan

CATALOG = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "catalog_3le_2023-09.txt"
OFFSETS_DAYS = (0.0, -1.0, 0.5, 3.0)
INSTANTS_DS50 = (26910.0, 26915.25, 26921.5)


def hexes(values):
    return " ".join(float(v).hex() for v in values)


def state_text(state):
    if state is None:
        return "none"
    p, v = state.position, state.velocity
    return hexes((p.x, p.y, p.z, v.x, v.y, v.z))


def record_lines(catalog, with_states):
    rows = []
    for key in catalog.keys():
        tle = catalog[key]
        fields = [
            str(tle.norad_id), repr(tle.name), repr(tle.designator), str(tle.classification), str(tle.type),
            str(tle.element_set_number), str(tle.revolution_number),
            hexes((tle.epoch.days_since_1950, tle.inclination, tle.raan, tle.eccentricity, tle.argument_of_perigee,
                   tle.mean_anomaly, tle.mean_motion, tle.mean_motion_dot, tle.mean_motion_dot_dot, tle.b_star,
                   tle.b_term, tle.agom)),
            state_text(tle.cartesian_state),
            " | ".join(tle.lines),
        ]
        if with_states:
            satellite = Satellite.from_tle(tle)
            for offset in OFFSETS_DAYS:
                epoch = tle.epoch + TimeSpan.from_days(offset)
                fields.append(state_text(satellite.get_state_at_epoch(epoch)))
        rows.append((tle.norad_id, tle.lines, " ; ".join(fields)))
    rows.sort(key=lambda row: row[:2])
    return [row[2] for row in rows]


def batched_lines(catalog):
    constellation = Constellation.from_tle_catalog(catalog)
    epochs = [Epoch.from_days_since_1950(ds50, TimeSystem.UTC) for ds50 in INSTANTS_DS50]
    array = constellation.get_state_array(epochs)
    norad = {key: constellation[key].to_tle() for key in constellation.keys()}
    rows = []
    values = memoryview(array).cast("B").cast("d")  # flat: members x times x 6
    per_member = 6 * len(epochs)
    for index, key in enumerate(array.keys):
        tle = norad[key]
        rows.append((tle.norad_id, tle.lines, hexes(values[index * per_member:(index + 1) * per_member])))
    rows.sort(key=lambda row: row[:2])
    return [row[2] for row in rows]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if not CATALOG.is_file():
        sys.exit(f"catalog not found: {CATALOG}")
    catalog = TLECatalog.from_tle_file(str(CATALOG))
    out = ["# TLE text"] + record_lines(catalog, with_states=True)
    out += ["# batched"] + batched_lines(catalog)
    with tempfile.TemporaryDirectory() as folder:
        for encoding in ("csv", "json"):
            path = str(Path(folder) / f"catalog.{encoding}")
            catalog.to_omm_file(path, encoding)
            out += [f"# OMM {encoding}"] + record_lines(TLECatalog.from_omm_file(path), with_states=False)
    Path(sys.argv[1]).write_text("\n".join(out) + "\n")
    print(f"{catalog.count} records written to {sys.argv[1]}")


if __name__ == "__main__":
    main()
