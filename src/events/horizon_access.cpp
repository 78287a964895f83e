/*
 * Binds horizon accesses and their report under "vastorin.events". Every report member and both
 * access identifiers are read-only. The access's start and end states are bound through field
 * instead, the only members here registered that way.
 */
#include "events/horizon_access.h"

#include "binding/bind.h"

using vastorin::HorizonAccess;
using vastorin::HorizonAccessReport;

VASTORIN_CLASS(HorizonAccess, "HorizonAccess", "vastorin.events") {
  cls.readonly<"satellite_id", &HorizonAccess::satellite_id>();
  cls.readonly<"observatory_id", &HorizonAccess::observatory_id>();
  cls.field<"start", &HorizonAccess::start>();
  cls.field<"end", &HorizonAccess::end>();
}

VASTORIN_CLASS(HorizonAccessReport, "HorizonAccessReport", "vastorin.events") {
  cls.readonly<"accesses", &HorizonAccessReport::accesses>();
  cls.readonly<"start", &HorizonAccessReport::start>();
  cls.readonly<"end", &HorizonAccessReport::end>();
  cls.readonly<"elevation_threshold", &HorizonAccessReport::elevation_threshold>();
  cls.readonly<"duration_threshold", &HorizonAccessReport::duration_threshold>();
}
