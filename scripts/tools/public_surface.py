#!/usr/bin/env python3
"""Prints the module's public surface: every module's names in `__all__`
order, each function's text signature and each class's attributes in declared
order. tests/data/public_surface.txt is this output for the committed code;
regenerate it (PYTHONPATH=build/python python3 scripts/tools/public_surface.py >
tests/data/public_surface.txt) when the surface changes on purpose."""
import inspect
import sys


def describe(module):
    lines = [f"module {module.__name__}"]
    for name in getattr(module, "__all__", []):
        obj = getattr(module, name)
        if isinstance(obj, type):
            attrs = [k for k, v in obj.__dict__.items() if not k.startswith("__")]
            lines.append(f"  class {name}: {', '.join(attrs)}")
        elif callable(obj):
            text = obj.__text_signature__ if getattr(obj, "__text_signature__", None) else str(inspect.signature(obj))
            lines.append(f"  def {name}{text}")
        else:
            lines.append(f"  module {name}")
    return lines


def surface():
    import tessanor
    import tessanor.arrow
    import tessanor.ase
    import tessanor.dask
    import tessanor.rdkit

    out = []
    for module in (tessanor, tessanor.alpha, tessanor.beta, tessanor.potentials, tessanor.arrow, tessanor.dask, tessanor.rdkit,
                   tessanor.ase):
        out.extend(describe(module))
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    sys.stdout.write(surface())
