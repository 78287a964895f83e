/*
 * Supplies what a batch fit needs from a TLE: its mean equinoctial elements at epoch, a copy
 * corrected by a parameter step dx, and a forward-difference Jacobian of an observation's
 * predicted vector. Parameters run as six equinoctial elements, then the drag coefficient and then
 * the radiation-pressure coefficient when each is enabled, and both new_with_delta_x and
 * get_jacobian use that order. Every perturbed or corrected record is rebuilt by record_like and
 * propagated as a new Satellite. The Satellite overloads return an error for a satellite without a
 * propagator and otherwise work on its TLE.
 */
#include "estimation/tle_perturbation.h"

#include <cmath>
#include <utility>

#include "saal/astro_func_interface.h"
#include "saal/sgp4_prop_interface.h"

namespace vastorin {

namespace {

constexpr int kElementCount = 6;
// Position of the mean longitude within the six equinoctial elements, which gets the finer step.
constexpr int kMeanLongitude = 4;
constexpr int kRightAscensionRow = 0;  // the first component of every predicted vector

// Finite-difference steps: the mean longitude (degrees) moves a hundred times less than the
// other elements; the coefficients by 1e-4.
constexpr double kElementStep = 1e-6;
constexpr double kMeanLongitudeStep = 1e-8;
constexpr double kCoefficientStep = 1e-4;

constexpr const char* kIndexOutOfBounds = "Matrix index out of bounds.";
constexpr const char* kNoPropagator = "Inertial propagator is not set";

// MeanBrouwerXP records read equinoctial elements directly; other types convert the SGP4 output's
// mean Keplerian elements. Failure is reported through ok and error instead of a throw, so the
// caller can initialise the key and retry.
saal::Elements6 sgp4_equinoctial(KeplerianType type, int64_t key, double ds50_utc, bool& ok, std::string& error) {
  if (type == KeplerianType::MeanBrouwerXP) {
    Result<saal::Elements6> elements = saal::get_equinoctial_at_ds50(key, ds50_utc);
    ok = elements.ok();
    if (!ok) {
      error = elements.error();
      return {};
    }
    return elements.value();
  }
  Result<saal::Sgp4Output> output = saal::get_all_at_ds50(key, ds50_utc);
  ok = output.ok();
  if (!ok) {
    error = output.error();
    return {};
  }
  return saal::keplerian_to_equinoctial(saal::mean_elements_of(output.value()));
}

// A loaded record with the source's identity, epoch, theory and frame and the given elements
// and force properties.
Result<TLE> record_like(const TLE& source, const KeplerianElements& elements, const ForceProperties& force) {
  // Epoch and theory come from the source, while the frame is always TEME.
  const KeplerianState state(source.epoch(), elements, ReferenceFrame::TEME, source.type());
  return TLE::create(source.id(), source.norad_id(), source.name(), source.classification(), source.designator(),
                     state, force);
}

// (y - y0) / step, the right-ascension row wrapped.
Result<Eigen::VectorXd> difference_column(TLE perturbed, const Observation& observation,
                                          const std::vector<double>& nominal, double step) {
  // Each column propagates its own Satellite built from the moved perturbed record.
  const Satellite satellite = Satellite::from_tle(std::move(perturbed));
  Result<std::vector<double>> predicted = observation.get_predicted_vector(satellite);
  if (!predicted) return ErrorText{predicted.error()};
  const std::vector<double>& y = predicted.value();
  // The perturbed prediction must be at least as long as the nominal one, or the loop would read
  // past y.
  if (y.size() < nominal.size()) throw InternalError(kIndexOutOfBounds);
  Eigen::VectorXd column(static_cast<Eigen::Index>(nominal.size()));
  for (std::size_t row = 0; row < nominal.size(); ++row) {
    const double difference = y[row] - nominal[row];
    // Without the wrap, a nominal 359.9999 and a perturbed 0.0001 would differ by -359.9998;
    // wrapped, the difference is 0.0002 before division by the step.
    column[static_cast<Eigen::Index>(row)] =
        (row == kRightAscensionRow ? wrapped_degrees(difference) : difference) / step;
  }
  return column;
}

}  // namespace

double wrapped_degrees(double difference) {
  // fmod keeps the dividend's sign, leaving a value in (-360, 360); the two shifts then bring it
  // into (-180, 180]. For example, 190 becomes -170 and -180 becomes 180.
  double wrapped = std::fmod(difference, 360.0);
  if (wrapped > 180.0) wrapped -= 360.0;
  if (wrapped <= -180.0) wrapped += 360.0;
  return wrapped;
}

// Drag only gives 7 parameters; drag and radiation pressure together give 8.
int parameter_count(bool drag, bool srp) { return kElementCount + (drag ? 1 : 0) + (srp ? 1 : 0); }

EquinoctialElements get_equinoctial_elements_at_epoch(KeplerianType type, int64_t key, double ds50_utc) {
  bool ok = false;
  std::string error;
  saal::Elements6 elements = sgp4_equinoctial(type, key, ds50_utc, ok, error);
  if (ok) return EquinoctialElements(elements);
  // Not initialised for SGP4 yet: initialise for this call only.
  saal::sgp4_init(key).internal_if_failed();
  elements = sgp4_equinoctial(type, key, ds50_utc, ok, error);
  if (!ok) {
    saal::sgp4_remove(key);
    throw InternalError(error);
  }
  saal::sgp4_remove(key).internal_if_failed();
  return EquinoctialElements(elements);
}

Result<TLE> new_with_delta_x(const TLE& record, const std::vector<double>& dx, bool drag, bool srp) {
  const EquinoctialElements mean =
      get_equinoctial_elements_at_epoch(record.type(), record.key(), record.epoch().days_since_1950());
  // The radiation-pressure term is read from the last entry of dx, which is index 6 without drag
  // and 7 with drag.
  if (dx.size() < static_cast<std::size_t>(kElementCount) + (drag ? 1 : 0)) throw InternalError(kIndexOutOfBounds);
  saal::Elements6 corrected = mean.values();
  // Corrections are added in equinoctial space and then converted back to Keplerian elements for
  // the new record.
  for (int i = 0; i < kElementCount; ++i) corrected[i] += dx[i];
  ForceProperties force = record.force_properties();
  if (drag) force.drag_coefficient += dx[kElementCount];
  if (srp) force.srp_coefficient += dx.back();
  return record_like(record, EquinoctialElements(corrected).to_keplerian(), force);
}

Result<Eigen::MatrixXd> get_jacobian(const TLE& record, const Observation& observation, bool drag, bool srp) {
  const Satellite nominal_satellite = Satellite::from_tle(TLE(record));
  Result<std::vector<double>> nominal = observation.get_predicted_vector(nominal_satellite);
  if (!nominal) return ErrorText{nominal.error()};
  const auto rows = static_cast<Eigen::Index>(nominal.value().size());
  // Rows match the predicted components; for example, angles plus range and range rate give 4
  // rows.
  Eigen::MatrixXd jacobian = Eigen::MatrixXd::Zero(rows, parameter_count(drag, srp));

  // Perturbations start from the same mean elements that new_with_delta_x corrects, so each column
  // matches the dx entry at the same index.
  const EquinoctialElements mean =
      get_equinoctial_elements_at_epoch(record.type(), record.key(), record.epoch().days_since_1950());
  int column = 0;
  // A record that fails to build becomes an internal error, while a propagation failure is
  // returned as text; the column index advances only after a column is stored.
  const auto fill = [&](Result<TLE> perturbed, double step) -> Status {
    Result<Eigen::VectorXd> values =
        difference_column(std::move(perturbed).value_or_internal(), observation, nominal.value(), step);
    if (!values) return ErrorText{values.error()};
    jacobian.col(column++) = values.value();
    return {};
  };
  for (int element = 0; element < kElementCount; ++element) {
    const double step = element == kMeanLongitude ? kMeanLongitudeStep : kElementStep;
    saal::Elements6 perturbed = mean.values();
    // Only one element moves per column while the others stay nominal, which makes this a forward
    // difference.
    perturbed[element] += step;
    const Status status = fill(record_like(record, EquinoctialElements(perturbed).to_keplerian(),
                                           record.force_properties()),
                               step);
    if (!status) return ErrorText{status.error()};
  }
  const auto coefficient_column = [&](double ForceProperties::*coefficient) -> Status {
    ForceProperties force = record.force_properties();
    force.*coefficient += kCoefficientStep;
    // Coefficient columns reuse the record's Keplerian elements unchanged instead of
    // round-tripping them through equinoctial form.
    return fill(record_like(record, record.keplerian_state().elements, force), kCoefficientStep);
  };
  // Drag is filled before radiation pressure to keep the parameter order.
  if (drag) {
    const Status status = coefficient_column(&ForceProperties::drag_coefficient);
    if (!status) return ErrorText{status.error()};
  }
  if (srp) {
    const Status status = coefficient_column(&ForceProperties::srp_coefficient);
    if (!status) return ErrorText{status.error()};
  }
  return jacobian;
}

Result<Satellite> new_with_delta_x(const Satellite& satellite, const std::vector<double>& dx, bool estimate_drag,
                                   bool estimate_srp) {
  if (!satellite.propagator()) return ErrorText{kNoPropagator};
  Result<TLE> record = new_with_delta_x(satellite.propagator()->tle(), dx, estimate_drag, estimate_srp);
  if (!record) return ErrorText{record.error()};
  Satellite corrected = Satellite::from_tle(std::move(record).value());
  // from_tle takes the record's identity; the satellite's id, name and NORAD id are copied back so
  // the corrected estimate keeps the original labels.
  corrected.set_id(satellite.id());
  corrected.set_name(satellite.name());
  corrected.set_norad_id(satellite.norad_id());
  return corrected;
}

Result<Eigen::MatrixXd> get_jacobian(const Satellite& satellite, const Observation& observation, bool estimate_drag,
                                     bool estimate_srp) {
  if (!satellite.propagator()) return ErrorText{kNoPropagator};
  return get_jacobian(satellite.propagator()->tle(), observation, estimate_drag, estimate_srp);
}

}  // namespace vastorin
