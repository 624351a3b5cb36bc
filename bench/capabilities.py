#!/usr/bin/env python3
"""Capability reports on the 200-molecule drug-like set: `compare_methods`
beside the two calls it wraps (`uff_energy` + `eht_calculate`),
`eht_or_uff_fallback` beside the `eht_calculate` it routes to, and the time
per call of `system_method_plan` beside `eht_support`, which it calls once.
Goals: within 1.1× and 1.05× of the wrapped calls."""
import pathlib

import tessanor
from _timing import best_of as best

ROOT = pathlib.Path(__file__).resolve().parent.parent


def main():
    smiles = [line.split()[0] for line in (ROOT / "tests/data/druglike_200.smi").read_text().splitlines()]
    inputs = []
    for smi in smiles:
        r = tessanor.embed(smi)
        if r.is_ok():
            inputs.append((smi, list(r.elements), list(r.coords)))

    def wrapped():
        for smi, el, xyz in inputs:
            tessanor.uff_energy(smi, xyz)
            tessanor.eht_calculate(el, xyz)

    def compared():
        for smi, el, xyz in inputs:
            tessanor.compare_methods(smi, el, xyz)

    def eht_only():
        for _, el, xyz in inputs:
            tessanor.eht_calculate(el, xyz)

    def routed():
        for smi, el, xyz in inputs:
            tessanor.eht_or_uff_fallback(smi, el, xyz)

    t_wrapped, t_compare = best(wrapped), best(compared)
    print(f"compare_methods      {len(inputs)} molecules  {t_compare * 1e3:8.1f} ms   uff_energy + eht_calculate "
          f"{t_wrapped * 1e3:8.1f} ms   ratio {t_compare / t_wrapped:5.3f}x", flush=True)
    t_eht, t_route = best(eht_only), best(routed)
    print(f"eht_or_uff_fallback  {len(inputs)} molecules  {t_route * 1e3:8.1f} ms   eht_calculate "
          f"{t_eht * 1e3:8.1f} ms   ratio {t_route / t_eht:5.3f}x", flush=True)
    elements = [el for _, el, _ in inputs]
    t_plan = best(lambda: [tessanor.system_method_plan(el) for el in elements]) / len(elements)
    t_support = best(lambda: [tessanor.eht_support(el) for el in elements]) / len(elements)
    print(f"system_method_plan   {t_plan * 1e6:8.2f} µs/call   eht_support {t_support * 1e6:8.2f} µs/call")


if __name__ == "__main__":
    main()
