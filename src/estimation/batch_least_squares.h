// Batch least-squares fitting of a satellite's TLE to observations: Gauss-Newton iterations
// on the TLE's mean equinoctial elements (and optionally its drag and radiation-pressure
// coefficients), linearised with the TLE Jacobian and weighted by the sensors' noises.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "bodies/satellite.h"
#include "enums/keplerian_type.h"
#include "estimation/covariance.h"
#include "estimation/observation.h"
#include "time/epoch.h"

namespace vastorin {

class BatchLeastSquares {
 public:
  // a_priori must have a Keplerian state (internal error otherwise).
  BatchLeastSquares(std::vector<Observation> observations, const Satellite& a_priori);

  // One iteration; an Error (RuntimeError) on failure.
  void iterate();
  // Re-epochs the estimate to the latest observation and iterates until the weighted RMS
  // settles or max_iterations is reached.
  void solve();
  // Rebuilds the current estimate from the a priori.
  void reset();

  const std::vector<Observation>& observations() const { return observations_; }
  void set_observations(std::vector<Observation> observations);
  void set_a_priori(const Satellite& a_priori);
  Satellite current_estimate() const { return *current_estimate_; }
  KeplerianType output_type() const { return output_type_; }
  void set_output_type(KeplerianType type);
  bool estimate_drag() const { return estimate_drag_; }
  void set_estimate_drag(bool estimate);
  bool estimate_srp() const { return estimate_srp_; }
  void set_estimate_srp(bool estimate);
  uint64_t max_iterations() const { return max_iterations_; }
  void set_max_iterations(uint64_t count) { max_iterations_ = count; }
  uint64_t iteration_count() const { return iteration_count_; }
  bool converged() const { return converged_; }
  const std::optional<double>& weighted_rms() const { return weighted_rms_; }
  const std::optional<std::vector<double>>& delta_x() const { return delta_x_; }

  // Computed from the current estimate when read.
  std::optional<double> rms() const;
  std::vector<std::pair<Epoch, ObservationResidual>> residuals() const;
  // The residuals' second moment in the radial, in-track, cross-track frame (type Relative).
  std::optional<Covariance> covariance() const;
  // The inverse of the last solved normal matrix, its element block (type Equinoctial).
  std::optional<Covariance> formal_covariance() const;

 private:
  void clear_iteration_state();
  std::optional<Eigen::VectorXd> solve_normal_equations(const Eigen::MatrixXd& normal, const Eigen::VectorXd& b,
                                                        Eigen::Index measurement_count);

  std::vector<Observation> observations_;
  std::optional<Satellite> a_priori_;
  std::optional<Satellite> current_estimate_;
  KeplerianType output_type_;
  bool estimate_drag_ = false;
  bool estimate_srp_ = false;
  uint64_t max_iterations_ = 20;
  uint64_t iteration_count_ = 0;
  bool converged_ = false;
  std::optional<double> weighted_rms_;
  std::optional<std::vector<double>> delta_x_;
  std::optional<Eigen::MatrixXd> normal_inverse_;
};

}  // namespace vastorin
