# The two entry points: `make demo` builds and runs the quickstart example,
# `make test` builds and runs every C++ and Python test.
PYTHON ?= python3
BUILD ?= build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: demo test setup build bench clean

setup:
	@PYTHON=$(PYTHON) scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSANOR_WERROR=ON \
	  -DPython3_EXECUTABLE=$$(command -v $(PYTHON))

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	PYTHONPATH=$(BUILD)/python $(PYTHON) examples/quickstart.py

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	PYTHONPATH=$(BUILD)/python $(PYTHON) -m pytest -q tests/python

bench: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSANOR_BUILD_BENCH=ON \
	  -DPython3_EXECUTABLE=$$(command -v $(PYTHON))
	cmake --build $(BUILD) -j $(JOBS)
	PYTHONPATH=$(BUILD)/python BUILD=$(BUILD) $(PYTHON) bench/run.py

clean:
	rm -rf $(BUILD)
