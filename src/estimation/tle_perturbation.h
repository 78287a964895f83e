// Corrections and partial derivatives of a TLE for orbit fitting: the record's mean
// equinoctial elements at its epoch, a record corrected by a parameter vector, and the
// Jacobian of an observation's predicted values with respect to those parameters.
//
// The parameter vector: a_f, a_g, chi, psi, mean longitude (deg), mean motion (rev/day), then
// the drag coefficient when drag is estimated, then the radiation-pressure coefficient when it
// is estimated (index 6 or 7).
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Dense>

#include "bodies/satellite.h"
#include "elements/keplerian_elements.h"
#include "elements/tle.h"
#include "estimation/observation.h"
#include "exceptions/error.h"

namespace vastorin {

// Number of estimated parameters: 6, 7 or 8.
int parameter_count(bool drag, bool srp);

// Mean equinoctial elements at a UTC day count, from SGP4: the extended theory's native
// elements for MeanBrouwerXP, else SGP4's mean Keplerian elements converted. A key not yet
// initialised for SGP4 is initialised for the call and released after it. SGP4 failures are
// internal errors carrying the engine's text.
EquinoctialElements get_equinoctial_elements_at_epoch(KeplerianType type, int64_t key, double ds50_utc);

// A new record (same identity, epoch and theory) whose mean elements at the epoch and
// coefficients are the record's plus dx. dx shorter than 6 (7 with drag) is the internal
// error "Matrix index out of bounds."; a record the store refuses is the error result.
Result<TLE> new_with_delta_x(const TLE& record, const std::vector<double>& dx, bool drag, bool srp);

// Forward differences of the observation's predicted vector (rows, in its order) with
// respect to the parameters (columns), column-major. Right-ascension differences are wrapped
// into (-180, 180] degrees. A failed prediction is returned as its error result.
Result<Eigen::MatrixXd> get_jacobian(const TLE& record, const Observation& observation, bool drag, bool srp);

// The same through a satellite: "Inertial propagator is not set" without a propagator.
Result<Satellite> new_with_delta_x(const Satellite& satellite, const std::vector<double>& dx, bool estimate_drag,
                                   bool estimate_srp);
Result<Eigen::MatrixXd> get_jacobian(const Satellite& satellite, const Observation& observation, bool estimate_drag,
                                     bool estimate_srp);

// A difference of right ascensions (degrees) wrapped into (-180, 180].
double wrapped_degrees(double difference);

}  // namespace vastorin
