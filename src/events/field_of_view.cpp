/*
 * Exposes the field-of-view candidate and report records to the binding layer under
 * "vastorin.events", all members read-only. A report created from the binding side carries a
 * pointing setup and no candidates; candidates appear only in reports that the search fills.
 */
#include "events/field_of_view.h"

#include "binding/bind.h"

namespace vastorin {

namespace {

FieldOfViewReport make_report(const Epoch& epoch, const CartesianVector& sensor_position,
                              const TopocentricElements& sensor_direction, double fov_angle) {
  // Candidates start empty; fov_angle is taken as degrees, the unit the report field documents.
  return FieldOfViewReport{epoch, sensor_position, sensor_direction, fov_angle, {}};
}

}  // namespace

}  // namespace vastorin

using vastorin::FieldOfViewCandidate;
using vastorin::FieldOfViewReport;

// Reached only through a report's candidates: the class is in no submodule.
VASTORIN_CLASS(FieldOfViewCandidate, "FieldOfViewCandidate", "vastorin.events") {
  cls.readonly<"satellite_id", &FieldOfViewCandidate::satellite_id>();
  cls.readonly<"direction", &FieldOfViewCandidate::direction>();
}

VASTORIN_CLASS(FieldOfViewReport, "FieldOfViewReport", "vastorin.events") {
  using namespace vastorin;
  // Takes four arguments because candidates are never supplied here; they can only be read
  // afterwards.
  cls.constructor<"FieldOfViewReport(epoch, sensor_position, sensor_direction, fov_angle)", &make_report>();
  cls.readonly<"epoch", &FieldOfViewReport::epoch>();
  cls.readonly<"sensor_position", &FieldOfViewReport::sensor_position>();
  cls.readonly<"sensor_direction", &FieldOfViewReport::sensor_direction>();
  cls.readonly<"fov_angle", &FieldOfViewReport::fov_angle>();
  cls.readonly<"candidates", &FieldOfViewReport::candidates>();
}
