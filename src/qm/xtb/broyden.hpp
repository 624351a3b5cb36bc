#pragma once
// Modified Broyden mixing of self-consistent-charge vectors (D. D. Johnson,
// Phys. Rev. B 38, 12807 (1988)) with a base weight of 0.01, per-step
// weights 0.01/‖F‖ bounded to 1 … 1e5 and linear mixing α = 0.4. The
// tight-binding solver and GFN1 use history 15, GFN2 history 250.
#include <cstddef>
#include <span>
#include <vector>

namespace tessanor::qm::xtb::broyden {

struct Broyden {
  std::vector<std::vector<double>> df_history;  // m slots of normalised residual differences
  std::vector<std::vector<double>> u_history;   // m slots of update vectors
  std::vector<std::vector<double>> overlap;     // m × m dot products of df_history slots
  std::vector<double> weights;                  // m
  std::vector<double> residual;                 // output − input of the current step (caller writes)
  std::vector<double> last_residual;
  std::vector<double> last_input;
  std::vector<double> input;  // caller writes the current input; holds the next input after update()
  size_t dimension = 0;
  size_t memory = 0;
  size_t iteration = 0;
  double alpha = 0.4;

  // Every vector zero. Throws std::invalid_argument for memory 0 (the ring of
  // history slots needs at least one).
  static Broyden make(size_t dimension, size_t memory);

  // residual[k] = output[k] − input[k] for k < output.size() (≤ dimension).
  void set_residual(std::span<const double> output);

  // Advances by one step and leaves the next input in `input`. The first call
  // is linear mixing; a singular history system skips the step and keeps
  // `input` as it was.
  void update();
};

}  // namespace tessanor::qm::xtb::broyden
