# The two entry points: `make demo` builds and runs the quickstart example,
# `make test` builds and runs every C++ and Python test, the Python tests again
# on other OpenBLAS kernels, then the C++ tests, the fuzz drivers and the
# interrupt tests again in a second build under ASan and UBSan.
PYTHON ?= python3
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
# The docs, test data and generated files are UTF-8: read them so whatever
# locale the machine gives (under a Latin-1 or ASCII locale every read of
# docs/api.md failed).
export PYTHONUTF8 := 1

.PHONY: demo test setup build sanitize-build sanitize-test pytest-other-blas bench bench-build bench-full clean \
  reference-env reference-env-rdkit2023 reference-check

setup:
	@PYTHON=$(PYTHON) scripts/tools/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSANOR_WERROR=ON \
	  -DPython3_EXECUTABLE=$$(command -v $(PYTHON))

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(SANITIZE_BUILD)/build.ninja:
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSANOR_WERROR=ON -DTESSANOR_SANITIZE=ON \
	  -DPython3_EXECUTABLE=$$(command -v $(PYTHON))

sanitize-build: setup $(SANITIZE_BUILD)/build.ninja
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# The C++ tests, a fixed number of inputs per fuzz driver (scripts/tools/fuzz.sh
# fuzzes for longer) and the Python tests of stopped pooled calls.
sanitize-test: sanitize-build
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	PYTHONPATH=$(BUILD)/python $(PYTHON) examples/quickstart.py

# Tolerances must hold for every BLAS kernel, not the bits of the one this CPU
# picks: the Python suite once more under another core type the CPU can run.
# The Ctrl-C and thread timing tests compute nothing a kernel could change, and
# the acetophenone IR band (a wide window around 7000 single points) is the one
# slow numeric case, so this run leaves them out to stay within seconds; so
# does the Dask cluster test (a minute of embedding, checked against
# embed_batch under the same kernel, so another kernel adds nothing).
OTHER_BLAS_SKIP = --ignore=tests/python/test_interrupt.py --ignore=tests/python/test_threads.py \
  --ignore=tests/python/test_dask.py --ignore=tests/python/test_kernel_identity.py \
  -k "not long_call_stops and not ctrl_c and not acetophenone"
pytest-other-blas: build
	@core=$$(PYTHONPATH=$(BUILD)/python $(PYTHON) scripts/tools/other_blas_core.py); \
	if [ -n "$$core" ]; then \
	  echo "pytest under OPENBLAS_CORETYPE=$$core"; \
	  OPENBLAS_CORETYPE=$$core PYTHONPATH=$(BUILD)/python $(PYTHON) -m pytest -q -p no:cacheprovider $(OTHER_BLAS_SKIP) tests/python; \
	else echo "pytest-other-blas: no second OpenBLAS core type on this machine, skipped"; fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	PYTHONPATH=$(BUILD)/python $(PYTHON) -m pytest -q tests/python
	$(MAKE) pytest-other-blas
	$(MAKE) sanitize-test

# Most Python benchmarks time a reference package beside the module: they run
# in the reference environment (a venv of the same interpreter, so the module
# built for $(PYTHON) imports there). `make bench` runs the default set,
# `make bench-full` every benchmark (docs/testing.md gives the time of each).
bench-build: setup reference-env
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSANOR_BUILD_BENCH=ON \
	  -DPython3_EXECUTABLE=$$(command -v $(PYTHON))
	cmake --build $(BUILD) -j $(JOBS)

bench: bench-build
	PYTHONPATH=$(BUILD)/python BUILD=$(BUILD) $(REFERENCE_ENV)/bin/python bench/run.py

bench-full: bench-build
	PYTHONPATH=$(BUILD)/python BUILD=$(BUILD) $(REFERENCE_ENV)/bin/python bench/run.py --all

# The outside packages the reference scripts compare against (RDKit, PySCF,
# tblite, dftd4, SCINE Sparrow), pinned, in a virtual environment git ignores:
#   make reference-env && PYTHONPATH=build/python .reference-env/bin/python scripts/reference/<script>.py
REFERENCE_ENV ?= .reference-env
reference-env: $(REFERENCE_ENV)/.installed
$(REFERENCE_ENV)/.installed: scripts/tools/reference-requirements.txt
	$(PYTHON) -m venv $(REFERENCE_ENV)
	$(REFERENCE_ENV)/bin/pip install -q -r scripts/tools/reference-requirements.txt
	touch $@

# scripts/reference/rdkit_bounds_reference.py alone needs RDKit 2023.09 (and NumPy 1):
#   make reference-env-rdkit2023 && .reference-env-rdkit2023/bin/python scripts/reference/rdkit_bounds_reference.py
REFERENCE_ENV_RDKIT2023 ?= .reference-env-rdkit2023
reference-env-rdkit2023: $(REFERENCE_ENV_RDKIT2023)/.installed
$(REFERENCE_ENV_RDKIT2023)/.installed: scripts/tools/reference-requirements-rdkit2023.txt
	$(PYTHON) -m venv $(REFERENCE_ENV_RDKIT2023)
	$(REFERENCE_ENV_RDKIT2023)/bin/pip install -q -r scripts/tools/reference-requirements-rdkit2023.txt
	touch $@

# Every generator and reference script whose output is committed (tests/data,
# the generated tables in src/) runs again in a scratch copy of the tree, and
# the check fails when an output differs from the committed file
# (docs/testing.md says which scripts it covers). JOBS scripts run at a time.
reference-check: build reference-env reference-env-rdkit2023
	BUILD=$(BUILD) REFERENCE_ENV=$(REFERENCE_ENV) REFERENCE_ENV_RDKIT2023=$(REFERENCE_ENV_RDKIT2023) \
	  $(PYTHON) scripts/tools/reference_check.py --jobs $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
