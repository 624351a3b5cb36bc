// Molecular dynamics and reaction paths on any method of the registry (UFF by default).
#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "dynamics/md.hpp"
#include "dynamics/methods/registry.hpp"
#include "dynamics/neb.hpp"
#include "registry.hpp"

namespace tessanor::python::dynamics {

struct MdFramePy {
  uint64_t step = 0;
  double time_fs = 0.0;
  std::vector<double> coords;
  double potential_energy_kcal_mol = 0.0;
  double kinetic_energy_kcal_mol = 0.0;
  double temperature_k = 0.0;
};

struct MdTrajectoryPy {
  std::vector<MdFramePy> frames;
  double dt_fs = 0.0;
  std::vector<std::string> notes;
};

struct NebImagePy {
  uint64_t index = 0;
  std::vector<double> coords;
  double potential_energy_kcal_mol = 0.0;
};

struct NebPathResultPy {
  std::vector<NebImagePy> images;
  std::vector<std::string> notes;
};

const ClassDef& describe(const MdFramePy*) {
  static const ClassDef def{"MdFramePy",
                            {attr<&MdFramePy::step>("step", "int; step number."), attr<&MdFramePy::time_fs>("time_fs", "float; simulated time, fs."),
                             attr<&MdFramePy::coords>("coords", "list[float]; flat coordinates, Å."),
                             attr<&MdFramePy::potential_energy_kcal_mol>("potential_energy_kcal_mol", "float; the method's energy, kcal/mol."),
                             attr<&MdFramePy::kinetic_energy_kcal_mol>("kinetic_energy_kcal_mol", "float; kinetic energy, kcal/mol."),
                             attr<&MdFramePy::temperature_k>("temperature_k", "float; instantaneous temperature, K.")}};
  return def;
}

const ClassDef& describe(const MdTrajectoryPy*) {
  static const ClassDef def{"MdTrajectoryPy",
                            {attr<&MdTrajectoryPy::frames>("frames", "list[MdFramePy]; the frames in time order."), attr<&MdTrajectoryPy::dt_fs>("dt_fs", "float; time step, fs."),
                             attr<&MdTrajectoryPy::notes>("notes", "list[str]; run notes.")}};
  return def;
}

const ClassDef& describe(const NebImagePy*) {
  static const ClassDef def{"NebImagePy",
                            {attr<&NebImagePy::index>("index", "int; position along the path, 0 = start."), attr<&NebImagePy::coords>("coords", "list[float]; flat coordinates, Å."),
                             attr<&NebImagePy::potential_energy_kcal_mol>("potential_energy_kcal_mol", "float; the method's energy, kcal/mol.")}};
  return def;
}

const ClassDef& describe(const NebPathResultPy*) {
  static const ClassDef def{"NebPathResultPy",
                            {attr<&NebPathResultPy::images>("images", "list[NebImagePy]; the images from start to end."), attr<&NebPathResultPy::notes>("notes", "list[str]; run notes.")}};
  return def;
}

namespace {

PyObject* trajectory_result(std::expected<tessanor::dynamics::MdTrajectory, std::string>&& r) {
  auto t = unwrap_electronic(std::move(r));
  MdTrajectoryPy out;
  out.frames.reserve(t.frames.size());
  for (auto& f : t.frames)
    out.frames.push_back({f.step, f.time_fs, std::move(f.coords), f.potential_energy_kcal_mol,
                          f.kinetic_energy_kcal_mol, f.temperature_k});
  out.dt_fs = t.dt_fs;
  out.notes = std::move(t.notes);
  return wrap(std::move(out));
}

constexpr char kMd[] = "md_trajectory(smiles, coords, n_steps=100, dt_fs=1.0, seed=42, method=\"uff\", charge=0, uhf=None)";
constexpr char kMdDoc[] =
    "Run NVE molecular dynamics with Velocity Verlet on a method's gradient (UFF by default).\n"
    "\n"
    "Starts from rest: the seed does not change the trajectory.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    coords (list[float]): flat [x0, y0, z0, ...] in Å of the molecule as `parse` builds it (hydrogens explicit, SMILES order).\n"
    "    n_steps (int): number of steps.\n"
    "    dt_fs (float): time step, fs.\n"
    "    seed (int): accepted; unused.\n"
    "    method (str): any method `optimize` takes (\"uff\", \"mmff94\", \"gfn2\", \"gfn1\", \"xtb\", \"pm3\",\n"
    "        \"hf3c\", \"dft\" with PBE); energies are reported in kcal/mol whatever the method's unit.\n"
    "    charge (int): net charge for the electronic-structure methods; the force fields take the SMILES's.\n"
    "    uhf (int or None): unpaired electrons (None: 0 or 1 by parity); None or 0 for the force fields.\n"
    "\n"
    "Returns:\n"
    "    MdTrajectoryPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate that is not finite or beyond ±1e9 Å, an unknown method, or a charge or uhf\n"
    "        the method cannot take.\n"
    "    RuntimeError: n_steps 0, dt_fs ≤ 0, a SMILES the reader refuses, coords that are not three values\n"
    "        per atom, a run that diverges, a failed single point, or a conserved energy (potential + kinetic −\n"
    "        the thermostat's work) that drifts more than 1 kcal/mol per atom from its start (the error names\n"
    "        dt_fs: the step is too long for the molecule's fastest vibration).";
PyObject* md_trajectory(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto n_steps = c.get_or<uint64_t>(2, 100);
  const auto dt_fs = c.get_or<double>(3, 1.0);
  const auto seed = c.get_or<uint64_t>(4, 42);
  const auto method = c.get_or<std::string>(5, "uff");
  const auto state = charge_spin_args(c, 6);
  require_finite_coords(coords);
  unwrap(tessanor::dynamics::methods::find_method(method), PyExc_ValueError);
  return trajectory_result(without_gil([&] {
    return tessanor::dynamics::run_md(smiles, coords, n_steps, seed, std::nullopt, dt_fs, method, state);
  }));
}

constexpr char kMdNvt[] =
    "md_trajectory_nvt(smiles, coords, n_steps=100, dt_fs=1.0, seed=42, target_temp_k=300.0, "
    "thermostat_tau_fs=100.0, method=\"uff\", charge=0, uhf=None)";
constexpr char kMdNvtDoc[] =
    "Run NVT molecular dynamics with Velocity Verlet + Berendsen thermostat + UFF.\n"
    "\n"
    "Starting velocities are drawn from a Maxwell–Boltzmann distribution with the seed.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    coords (list[float]): flat [x0, y0, z0, ...] in Å of the molecule as `parse` builds it (hydrogens explicit, SMILES order).\n"
    "    n_steps (int): number of steps.\n"
    "    dt_fs (float): time step, fs.\n"
    "    seed (int): seed of the starting velocities.\n"
    "    target_temp_k (float): thermostat temperature, K; ≥ 0.\n"
    "    thermostat_tau_fs (float): Berendsen coupling time, fs (≤ 0 runs as 1e-6 fs).\n"
    "    method (str): any method `optimize` takes (\"uff\", \"mmff94\", \"gfn2\", \"gfn1\", \"xtb\", \"pm3\",\n"
    "        \"hf3c\", \"dft\" with PBE); energies are reported in kcal/mol whatever the method's unit.\n"
    "    charge (int): net charge for the electronic-structure methods; the force fields take the SMILES's.\n"
    "    uhf (int or None): unpaired electrons (None: 0 or 1 by parity); None or 0 for the force fields.\n"
    "\n"
    "Returns:\n"
    "    MdTrajectoryPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate that is not finite or beyond ±1e9 Å, a negative or non-finite\n"
    "        temperature, a non-finite coupling time, an unknown method, or a charge or uhf the method\n"
    "        cannot take.\n"
    "    RuntimeError: n_steps 0, dt_fs ≤ 0, a SMILES the reader refuses, coords that are not three values\n"
    "        per atom, a run that diverges, a failed single point, or a conserved energy (potential + kinetic −\n"
    "        the thermostat's work) that drifts more than 1 kcal/mol per atom from its start (the error names\n"
    "        dt_fs: the step is too long for the molecule's fastest vibration).";
PyObject* md_trajectory_nvt(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto n_steps = c.get_or<uint64_t>(2, 100);
  const auto dt_fs = c.get_or<double>(3, 1.0);
  const auto seed = c.get_or<uint64_t>(4, 42);
  const auto target = c.get_or<double>(5, 300.0);
  const auto tau = c.get_or<double>(6, 100.0);
  const auto method = c.get_or<std::string>(7, "uff");
  const auto state = charge_spin_args(c, 8);
  require_finite_coords(coords);
  // Velocities are drawn with a spread of sqrt(T): a negative temperature
  // would start the run from NaN.
  require_at_least(target, 0.0, "target_temp_k");
  require_finite(tau, "thermostat_tau_fs");
  unwrap(tessanor::dynamics::methods::find_method(method), PyExc_ValueError);
  return trajectory_result(without_gil([&] {
    return tessanor::dynamics::run_md(smiles, coords, n_steps, seed, tessanor::dynamics::Thermostat{target, tau},
                                      dt_fs, method, state);
  }));
}

// Images relax one after another on every iteration, so the time grows with
// images × iterations × atoms: 1000 images of a 38-atom ester take 4 s at the
// default 50 iterations.
constexpr uint64_t kMaxNebImages = 1000;

constexpr char kNeb[] =
    "simplified_neb_path(smiles, start_coords, end_coords, n_images=8, n_iter=50, spring_k=0.1, step_size=0.01, "
    "method=\"uff\", charge=0, uhf=None)";
constexpr char kNebDoc[] =
    "Compute simplified NEB path between two geometries.\n"
    "\n"
    "A spring-coupled, linearly interpolated path relaxed on a method's gradient (UFF by default;\n"
    "exploratory, not climbing-image).\n"
    "Superimpose the two ends first (`rmsd(...).aligned_coords`).\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    start_coords (list[float]): flat coordinates of the first end, Å.\n"
    "    end_coords (list[float]): flat coordinates of the last end, Å.\n"
    "    n_images (int): images including both ends, 2 to 1000 (1000 images of a 38-atom ester relax in\n"
    "        about 4 s at the default n_iter; the time grows with images × n_iter × atoms).\n"
    "    n_iter (int): relaxation steps; > 0.\n"
    "    spring_k (float): spring constant, kcal mol⁻¹ Å⁻²; ≥ 0.\n"
    "    step_size (float): step per unit force, Å per kcal mol⁻¹ Å⁻¹ (no atom moves more than 0.1 Å a step).\n"
    "    method (str): any method `optimize` takes (\"uff\", \"mmff94\", \"gfn2\", \"gfn1\", \"xtb\", \"pm3\",\n"
    "        \"hf3c\", \"dft\" with PBE); energies are reported in kcal/mol whatever the method's unit.\n"
    "    charge (int): net charge for the electronic-structure methods; the force fields take the SMILES's.\n"
    "    uhf (int or None): unpaired electrons (None: 0 or 1 by parity); None or 0 for the force fields.\n"
    "\n"
    "Returns:\n"
    "    NebPathResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate that is not finite or beyond ±1e9 Å, n_images above 1000, an unknown\n"
    "        method, a charge or uhf the method cannot take, or a spring_k that is negative or not finite.\n"
    "    RuntimeError: n_images < 2, n_iter 0, step_size ≤ 0, a SMILES the reader refuses, coordinates that\n"
    "        are not three values per atom, a path that runs away, or a failed single point.";
PyObject* simplified_neb_path(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto start = c.get<Coords>(1).values;
  const auto end = c.get<Coords>(2).values;
  const auto n_images = c.get_or<uint64_t>(3, 8);
  const auto n_iter = c.get_or<uint64_t>(4, 50);
  const auto spring_k = c.get_or<double>(5, 0.1);
  const auto step_size = c.get_or<double>(6, 0.01);
  const auto method = c.get_or<std::string>(7, "uff");
  const auto state = charge_spin_args(c, 8);
  require_finite_coords(start, "start_coords");
  require_finite_coords(end, "end_coords");
  require_at_most(n_images, kMaxNebImages, "n_images");
  // A negative spring pushes neighbouring images apart: no path at all.
  require_at_least(spring_k, 0.0, "spring_k");
  unwrap(tessanor::dynamics::methods::find_method(method), PyExc_ValueError);
  auto r = unwrap_electronic(without_gil([&] {
    return tessanor::dynamics::simplified_neb_path(smiles, start, end, n_images, n_iter, spring_k, step_size, method,
                                                   state);
  }));
  NebPathResultPy out;
  out.images.reserve(r.images.size());
  for (auto& image : r.images) out.images.push_back({image.index, std::move(image.coords), image.potential_energy_kcal_mol});
  out.notes = std::move(r.notes);
  return wrap(std::move(out));
}

}  // namespace

void register_dynamics_functions(PyObject* m) {
  add_function(m, function<kMd, md_trajectory>(kMdDoc));
  add_function(m, function<kMdNvt, md_trajectory_nvt>(kMdNvtDoc));
  add_function(m, function<kNeb, simplified_neb_path>(kNebDoc));
}

void register_dynamics_classes(PyObject* m) {
  add_class<MdFramePy>(m);
  add_class<MdTrajectoryPy>(m);
  add_class<NebImagePy>(m);
  add_class<NebPathResultPy>(m);
}

}  // namespace tessanor::python::dynamics
