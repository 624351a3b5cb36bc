import pytest


@pytest.fixture(scope="session")
def hooks():
    return pytest.importorskip("tessanor_testhooks")
