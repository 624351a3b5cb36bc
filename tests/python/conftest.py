import os
import subprocess
import sys

import pytest


@pytest.fixture(scope="session")
def hooks():
    return pytest.importorskip("tessanor_testhooks")


def without_preload():
    """The environment for helper processes that need none of the sanitizer's
    runtime the sanitized build preloads."""
    return {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


@pytest.fixture
def busy_cores():
    """A busy loop on every core while the test runs: a Ctrl-C must stop a
    call however loaded the machine is, as on a shared or busy desktop."""
    loops = [subprocess.Popen([sys.executable, "-I", "-S", "-c", "while True: pass"], env=without_preload(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
             for _ in range(os.cpu_count() or 1)]
    try:
        yield len(loops)
    finally:
        for loop in loops:
            loop.kill()
        for loop in loops:
            loop.wait()
