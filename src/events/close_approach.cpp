/*
 * Registers the close-approach records with the binding layer under "vastorin.events". An approach
 * exposes only read-only members. A report is built from its span and distance threshold with no
 * approaches, and its approach list can later be replaced as a whole.
 */
#include "events/close_approach.h"

#include "binding/bind.h"

namespace vastorin {

namespace {

// Passes only the three arguments the bound constructor takes, so the report starts with an empty
// approach list from the constructor's default.
CloseApproachReport make_report(const Epoch& start, const Epoch& end, double distance_threshold) {
  return CloseApproachReport(start, end, distance_threshold);
}

}  // namespace

}  // namespace vastorin

using vastorin::CloseApproach;
using vastorin::CloseApproachReport;

VASTORIN_CLASS(CloseApproach, "CloseApproach", "vastorin.events") {
  cls.readonly<"epoch", &CloseApproach::epoch>();
  cls.readonly<"distance", &CloseApproach::distance>();
  cls.readonly<"primary_id", &CloseApproach::primary_id>();
  cls.readonly<"secondary_id", &CloseApproach::secondary_id>();
  cls.readonly<"primary_satellite_id", &CloseApproach::primary_satellite_id>();
  cls.readonly<"secondary_satellite_id", &CloseApproach::secondary_satellite_id>();
}

VASTORIN_CLASS(CloseApproachReport, "CloseApproachReport", "vastorin.events") {
  using namespace vastorin;
  cls.constructor<"CloseApproachReport(start, end, distance_threshold)", &make_report>();
  cls.readonly<"start", &CloseApproachReport::start>();
  cls.readonly<"end", &CloseApproachReport::end>();
  cls.readonly<"distance_threshold", &CloseApproachReport::distance_threshold>();
  // Writing assigns a new list through set_close_approaches, which replaces every stored approach
  // at once.
  cls.readwrite<"close_approaches", &CloseApproachReport::close_approaches,
                &CloseApproachReport::set_close_approaches>();
}
