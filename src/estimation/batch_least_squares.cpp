/*
 * Fits a satellite's elements, and optionally its drag and radiation-pressure coefficients, to
 * observations by iterated weighted least squares. The constructor starts from a copy of the a
 * priori satellite. Each setter calls reset(), which rebuilds the estimate from the a priori,
 * seeds missing coefficients and clears the iteration results. solve() moves the estimate to the
 * latest observation epoch and calls iterate() until the weighted RMS settles or max_iterations
 * runs out. Each iteration stacks residuals and Jacobians, solves the normal equations and
 * replaces the estimate. The fit-quality properties evaluate the current estimate, and
 * formal_covariance reads the inverse normal matrix from the last successful solve.
 */
#include "estimation/batch_least_squares.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "binding/bind.h"
#include "estimation/tle_perturbation.h"

namespace vastorin {

namespace {

// Convergence: the weighted RMS changed by less than this between two iterations.
constexpr double kConvergenceTolerance = 0.001;
// Epochs within this many days count as the same (the system-wide time tolerance).
constexpr double kTimeToleranceDays = 1e-10;

// Messages of the runtime errors raised by iterate().
constexpr const char* kUnusableNoise = "sensor noise must be positive and finite";
constexpr const char* kNoSolution = "Unable to compute delta_x";

void print_seeding_line() {
  static constexpr char kLine[] = "Seeding drag force properties\n";
  // Writes the line unformatted and flushes it at once, so it reaches stdout in order with
  // Python's own output.
  std::fwrite(kLine, 1, sizeof kLine - 1, stdout);
  std::fflush(stdout);
}

// Lets the constructor refuse a satellite without a Keplerian state while copying it into place.
Satellite require_keplerian_state(const Satellite& satellite) {
  if (!satellite.keplerian_state()) throw InternalError("The a priori satellite has no Keplerian state");
  return satellite;
}

// Seeding one coefficient sets the mass to 1; the other term (area / mass * coefficient)
// keeps its value through its area.
void seed_to_unit_mass(ForceProperties& force, double ForceProperties::*other_area) {
  // With drag_area 2 and mass 4, drag_area becomes 0.5 and mass 1, so area over mass stays 0.5.
  force.*other_area /= force.mass;
  force.mass = 1.0;
}

}  // namespace

// No seeding happens here. The estimate is the a priori copy until reset() runs, directly or
// through a setter.
BatchLeastSquares::BatchLeastSquares(std::vector<Observation> observations, const Satellite& a_priori)
    : observations_(std::move(observations)),
      a_priori_(require_keplerian_state(a_priori)),
      current_estimate_(*a_priori_),
      output_type_(a_priori_->keplerian_state()->type) {}

void BatchLeastSquares::clear_iteration_state() {
  iteration_count_ = 0;
  converged_ = false;
  delta_x_.reset();
  weighted_rms_.reset();
  normal_inverse_.reset();
}

// Only the catalog number, name, force properties and Keplerian state carry over from the a priori
// into a new Satellite.
void BatchLeastSquares::reset() {
  const Satellite& a_priori = *a_priori_;
  Satellite estimate;
  estimate.set_norad_id(a_priori.norad_id());
  estimate.set_name(a_priori.name());
  clear_iteration_state();

  ForceProperties force = a_priori.force_properties();
  // Seeds only a coefficient that is exactly 0, radiation pressure first. If drag is seeded after
  // it, srp_area 1.0 is divided by a mass that is already 1 and stays 1.0.
  if (estimate_srp_ && force.srp_coefficient == 0.0) {
    seed_to_unit_mass(force, &ForceProperties::drag_area);
    force.srp_coefficient = 0.03;
    force.srp_area = 1.0;
  }
  if (estimate_drag_ && force.drag_coefficient == 0.0) {
    print_seeding_line();
    seed_to_unit_mass(force, &ForceProperties::srp_area);
    force.drag_coefficient = 0.01;
    force.drag_area = 1.0;
  }
  estimate.set_force_properties(force);

  if (!a_priori.keplerian_state()) throw InternalError("The a priori satellite has no Keplerian state");
  KeplerianState state = *a_priori.keplerian_state();
  // Only the type is replaced; the elements are passed on as the a priori gives them.
  state.type = output_type_;
  estimate.set_keplerian_state(state).internal_if_failed();
  current_estimate_.reset();
  current_estimate_.emplace(std::move(estimate));

  // Radiation-pressure estimation is turned off for the general-perturbation output types after
  // seeding, so any seeded values stay in the force properties while the flag reads false.
  if (estimate_srp_ && (output_type_ == KeplerianType::MeanKozaiGP || output_type_ == KeplerianType::MeanBrouwerGP))
    estimate_srp_ = false;
}

void BatchLeastSquares::set_observations(std::vector<Observation> observations) {
  observations_ = std::move(observations);
  reset();
}

void BatchLeastSquares::set_a_priori(const Satellite& a_priori) {
  a_priori_.reset();
  a_priori_.emplace(a_priori);
  reset();
}

void BatchLeastSquares::set_output_type(KeplerianType type) {
  output_type_ = type;
  reset();
}

void BatchLeastSquares::set_estimate_drag(bool estimate) {
  estimate_drag_ = estimate;
  reset();
}

void BatchLeastSquares::set_estimate_srp(bool estimate) {
  estimate_srp_ = estimate;
  reset();
}

// For n = 7 and a largest entry of 1e6, pivots at or below about 1.6e-9 count as zero.
std::optional<Eigen::VectorXd> BatchLeastSquares::solve_normal_equations(const Eigen::MatrixXd& normal,
                                                                         const Eigen::VectorXd& b,
                                                                         Eigen::Index measurement_count) {
  // Fewer measurements than parameters, a non-finite system, or a pivot that is zero in all
  // but name (below n * epsilon * max|N|) leave the correction undetermined.
  const Eigen::Index n = normal.rows();
  if (measurement_count < n || !normal.allFinite() || !b.allFinite()) return std::nullopt;
  const double largest = normal.cwiseAbs().maxCoeff();
  const double smallest_pivot = static_cast<double>(n) * std::numeric_limits<double>::epsilon() * largest;
  const Eigen::PartialPivLU<Eigen::MatrixXd> lu(normal);
  // Negating largest > 0 also refuses an all-zero or NaN matrix.
  if (!(largest > 0.0) || (lu.matrixLU().diagonal().cwiseAbs().array() <= smallest_pivot).any()) return std::nullopt;
  // The inverse is kept for formal_covariance before the correction is solved.
  normal_inverse_ = lu.inverse();
  return lu.solve(b);
}

void BatchLeastSquares::iterate() {
  for (const Observation& observation : observations_) {
    // Every noise is checked before the count is incremented, so a bad observation leaves
    // iteration_count unchanged.
    if (!observation.noises_are_usable()) throw Error(ErrorKind::Runtime, kUnusableNoise);
  }
  ++iteration_count_;
  const Satellite& estimate = *current_estimate_;
  const int n = parameter_count(estimate_drag_, estimate_srp_);

  std::vector<double> measurements, weights, residuals;
  std::vector<Eigen::MatrixXd> jacobians;
  for (const Observation& observation : observations_) {
    auto [z, w] = observation.get_measurement_and_weight_vector();
    Result<std::vector<double>> predicted = observation.get_predicted_vector(estimate);
    if (!predicted) throw Error(ErrorKind::Runtime, predicted.error());
    for (std::size_t i = 0; i < z.size(); ++i) {
      const double difference = z[i] - predicted.value()[i];
      // Only the first component is wrapped, so a right-ascension difference across 0/360 degrees
      // stays small.
      residuals.push_back(i == 0 ? wrapped_degrees(difference) : difference);  // right ascension first
    }
    measurements.insert(measurements.end(), z.begin(), z.end());
    weights.insert(weights.end(), w.begin(), w.end());
  }
  // Jacobians are taken in the same observation order as the residuals, so row k of h matches
  // residual k.
  for (const Observation& observation : observations_) {
    Result<Eigen::MatrixXd> jacobian = get_jacobian(estimate, observation, estimate_drag_, estimate_srp_);
    if (!jacobian) throw Error(ErrorKind::Runtime, jacobian.error());
    jacobians.push_back(std::move(jacobian).value());
  }

  const auto m = static_cast<Eigen::Index>(measurements.size());
  Eigen::MatrixXd h(m, n);
  Eigen::Index row = 0;
  for (const Eigen::MatrixXd& jacobian : jacobians) {
    // Each observation's Jacobian fills the next block of rows; row counts must match its
    // measurement count for m to cover them all.
    h.middleRows(row, jacobian.rows()) = jacobian;
    row += jacobian.rows();
  }
  const Eigen::Map<const Eigen::VectorXd> w(weights.data(), m);
  const Eigen::Map<const Eigen::VectorXd> y(residuals.data(), m);
  // Weighting as Hᵀ·diag(w) gives the normal matrix HᵀWH and right-hand side HᵀWy below.
  const Eigen::MatrixXd weighted_h_transposed = h.transpose() * w.asDiagonal();
  const Eigen::MatrixXd normal = weighted_h_transposed * h;
  const Eigen::VectorXd b = weighted_h_transposed * y;

  // sqrt(Σ w·y² / m): with y = (1, 2) and w = (1, 0.25) this is sqrt((1 + 1) / 2) = 1.
  const double rms = std::sqrt(y.dot(w.cwiseProduct(y)) / static_cast<double>(m));
  // Compared with the previous iteration's value, so the first iteration never converges. The
  // correction below is still applied on the converging iteration.
  if (weighted_rms_ && std::fabs(rms - *weighted_rms_) < kConvergenceTolerance) converged_ = true;
  weighted_rms_ = rms;

  // Cleared before solving, so a failed solve leaves no inverse from an earlier iteration.
  normal_inverse_.reset();
  const std::optional<Eigen::VectorXd> correction = solve_normal_equations(normal, b, m);
  if (!correction) {
    delta_x_.reset();
    throw Error(ErrorKind::Runtime, kNoSolution);
  }
  delta_x_ = std::vector<double>(correction->data(), correction->data() + correction->size());
  Result<Satellite> corrected = new_with_delta_x(estimate, *delta_x_, estimate_drag_, estimate_srp_);
  if (!corrected) throw Error(ErrorKind::Runtime, corrected.error());
  // The old estimate is dropped only after the corrected one is built, so a failure keeps it.
  current_estimate_.reset();
  current_estimate_.emplace(std::move(corrected).value());
}

void BatchLeastSquares::solve() {
  clear_iteration_state();
  if (observations_.empty()) throw InternalError("No observations to fit");
  // Finds the latest epoch. Epochs within the tolerance of the current pick also replace it, so
  // the last of near-equal epochs in list order wins.
  const Epoch* reference = &observations_.front().epoch();
  for (const Observation& observation : observations_) {
    if (observation.epoch().days_since_1950() > reference->days_since_1950() - kTimeToleranceDays)
      reference = &observation.epoch();
  }
  // The fit runs at that epoch; the estimate is moved there before the first iteration.
  Result<Satellite> clone = current_estimate_->clone_at_epoch(reference->days_since_1950(), reference->time_system());
  if (!clone) throw Error(ErrorKind::Runtime, clone.error());
  current_estimate_.reset();
  current_estimate_.emplace(std::move(clone).value());
  // A max_iterations of 0 runs no iteration and leaves the estimate at the cloned epoch.
  for (uint64_t i = 0; i < max_iterations_; ++i) {
    iterate();
    if (converged_) break;
  }
}

std::vector<std::pair<Epoch, ObservationResidual>> BatchLeastSquares::residuals() const {
  std::vector<std::pair<Epoch, ObservationResidual>> out;
  for (const Observation& observation : observations_) {
    std::optional<ObservationResidual> residual = observation.get_residual(*current_estimate_);
    // One observation without a residual makes the whole result empty rather than partial.
    if (!residual) return {};
    out.emplace_back(observation.epoch(), *residual);
  }
  return out;
}

std::optional<double> BatchLeastSquares::rms() const {
  double sum = 0.0;
  for (const Observation& observation : observations_) {
    std::optional<ObservationResidual> residual = observation.get_residual(*current_estimate_);
    if (!residual) return std::nullopt;
    // Only the range component counts, unweighted, averaged over all observations.
    sum += residual->range * residual->range;
  }
  return std::sqrt(sum / static_cast<double>(observations_.size()));
}

std::optional<Covariance> BatchLeastSquares::covariance() const {
  const auto pairs = residuals();
  // An empty list means no observations or a missing residual; either gives no covariance.
  if (pairs.empty()) return std::nullopt;
  // Second moment of the six radial, in-track and cross-track residuals about zero, not about
  // their mean, divided by the pair count.
  Eigen::Matrix<double, 6, 6> moment = Eigen::Matrix<double, 6, 6>::Zero();
  for (const auto& [epoch, r] : pairs) {
    Eigen::Matrix<double, 6, 1> v;
    v << r.radial, r.in_track, r.cross_track, r.radial_velocity, r.in_track_velocity, r.cross_track_velocity;
    moment += v * v.transpose();
  }
  moment /= static_cast<double>(pairs.size());
  Covariance::Matrix matrix{};
  // The moment is symmetric, so the storage order of the mapped matrix does not change the result.
  Eigen::Map<Eigen::Matrix<double, 6, 6>>(matrix.data()) = moment;
  return Covariance(matrix, CovarianceType::Relative);
}

std::optional<Covariance> BatchLeastSquares::formal_covariance() const {
  if (!normal_inverse_) return std::nullopt;
  Covariance::Matrix matrix{};
  // Only the top-left 6×6 block is kept; the rows and columns of estimated coefficients beyond the
  // first six parameters are left out.
  Eigen::Map<Eigen::Matrix<double, 6, 6>>(matrix.data()) = normal_inverse_->topLeftCorner<6, 6>();
  return Covariance(matrix, CovarianceType::Equinoctial);
}

}  // namespace vastorin

namespace {

using vastorin::BatchLeastSquares;
using vastorin::Observation;
using vastorin::Satellite;

// Takes the a priori by value and hands the constructor a reference to it.
BatchLeastSquares make_estimator(std::vector<Observation> obs, Satellite a_priori) {
  return BatchLeastSquares(std::move(obs), a_priori);
}

}  // namespace

VASTORIN_CLASS(BatchLeastSquares, "BatchLeastSquares", "vastorin.estimation") {
  cls.constructor<"BatchLeastSquares(obs, a_priori)", &make_estimator>();
  cls.method<"iterate()", &BatchLeastSquares::iterate>();
  cls.method<"solve()", &BatchLeastSquares::solve>();
  cls.method<"reset()", &BatchLeastSquares::reset>();
  // Assigning observations or any other writable setting below goes through its setter, which
  // resets the estimate and iteration results.
  cls.readwrite<"observations", &BatchLeastSquares::observations, &BatchLeastSquares::set_observations, "obs">();
  cls.writeonly<"a_priori", &BatchLeastSquares::set_a_priori>();
  cls.readonly<"current_estimate", &BatchLeastSquares::current_estimate>();
  cls.readwrite<"output_type", &BatchLeastSquares::output_type, &BatchLeastSquares::set_output_type,
                "output_keplerian_type">();
  cls.readwrite<"estimate_drag", &BatchLeastSquares::estimate_drag, &BatchLeastSquares::set_estimate_drag, "use_drag">();
  cls.readwrite<"estimate_srp", &BatchLeastSquares::estimate_srp, &BatchLeastSquares::set_estimate_srp, "use_srp">();
  cls.readwrite<"max_iterations", &BatchLeastSquares::max_iterations, &BatchLeastSquares::set_max_iterations>();
  cls.readonly<"iteration_count", &BatchLeastSquares::iteration_count>();
  cls.readonly<"converged", &BatchLeastSquares::converged>();
  cls.readonly<"weighted_rms", &BatchLeastSquares::weighted_rms>();
  cls.readonly<"delta_x", &BatchLeastSquares::delta_x>();
  cls.readonly<"rms", &BatchLeastSquares::rms>();
  cls.readonly<"residuals", &BatchLeastSquares::residuals>();
  cls.readonly<"covariance", &BatchLeastSquares::covariance>();
  cls.readonly<"formal_covariance", &BatchLeastSquares::formal_covariance>();
}
