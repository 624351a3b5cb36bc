"""RDKit molecules in and out.

`from_mol` gives the SMILES, elements and coordinates of an RDKit molecule
with a conformer, in this library's atom order (the SMILES atoms, then the
hydrogens of each atom in turn); `to_mol` gives an RDKit molecule with a
conformer from a SMILES and coordinates in that order (or from a
`ConformerResult`). SDF, MOL and PDB files are then read and written
through RDKit. RDKit is imported on the first call, never by
`import tessanor`.
"""

import tessanor as _core

__all__ = ["from_mol", "to_mol"]


def _rdkit():
    try:
        from rdkit import Chem
    except ImportError as e:  # pragma: no cover - depends on the environment
        raise ImportError("tessanor.rdkit needs RDKit: pip install rdkit") from e
    return Chem


def _check_elements(smiles, elements):
    parsed = [atom["element"] for atom in _core.parse(smiles)["atoms"]]
    if parsed != list(elements):
        raise ValueError(f"smiles: {smiles!r} gives the atoms {parsed} here, not the molecule's {list(elements)}"
                         " (only the largest fragment of a SMILES is read)")


def from_mol(mol, conf_id=-1):
    """SMILES, elements and coordinates of an RDKit molecule, in this library's atom order.

    Args:
        mol (rdkit.Chem.Mol): a molecule with at least one conformer; its hydrogens may be
            explicit atoms or implicit (then the molecule must carry 3D hydrogens to be
            complete: a conformer without them is refused).
        conf_id (int): the conformer, as RDKit numbers them (-1: the default one).

    Returns:
        tuple (smiles (str), elements (list[int]), coords (list[float], flat, Å)): the SMILES
        RDKit writes for the molecule (stereo included), and the atoms in the order
        `parse(smiles)` gives them.

    Raises:
        TypeError: mol that is not an RDKit molecule.
        ValueError: a molecule without conformers or without explicit hydrogens, of several
            fragments, or a conf_id it does not hold.
    """
    Chem = _rdkit()
    if not isinstance(mol, Chem.Mol):
        raise TypeError(f"mol: expected an RDKit Mol, got {type(mol).__name__}")
    if mol.GetNumConformers() == 0:
        raise ValueError("mol: the molecule has no conformer")
    try:
        conformer = mol.GetConformer(conf_id)
    except ValueError as e:
        raise ValueError(f"conf_id: the molecule has no conformer {conf_id}") from e
    if len(Chem.GetMolFrags(mol)) > 1:
        raise ValueError("mol: a molecule of several fragments (this library reads the largest only)")
    if any(atom.GetTotalNumHs(includeNeighbors=False) for atom in mol.GetAtoms()):
        raise ValueError("mol: hydrogens without coordinates; add them with Chem.AddHs(mol, addCoords=True)")
    # Each atom carries its index through the removal of the hydrogens and
    # the writing of the SMILES, whose atom order RDKit records.
    tagged = Chem.Mol(mol)
    for atom in tagged.GetAtoms():
        atom.SetIntProp("tessanor_index", atom.GetIdx())
    skeleton = Chem.RemoveAllHs(tagged, sanitize=False)
    smiles = Chem.MolToSmiles(skeleton)
    output = skeleton.GetPropsAsDict(includePrivate=True, includeComputed=True)["_smilesAtomOutputOrder"]
    written = [skeleton.GetAtomWithIdx(i).GetIntProp("tessanor_index") for i in output]
    order = list(written)
    for index in written:
        order += sorted(n.GetIdx() for n in mol.GetAtomWithIdx(index).GetNeighbors() if n.GetAtomicNum() == 1)
    positions = conformer.GetPositions()
    elements = [mol.GetAtomWithIdx(i).GetAtomicNum() for i in order]
    _check_elements(smiles, elements)
    coords = [float(x) for i in order for x in positions[i]]
    return smiles, elements, coords


def to_mol(smiles, coords=None):
    """An RDKit molecule (hydrogens explicit) with one conformer.

    Args:
        smiles (str | ConformerResult): the molecule, or a result of `embed` (then coords is
            its coordinates unless given).
        coords (list[float]): flat [x0, y0, z0, ...] in Å, in `parse(smiles)` order.

    Returns:
        rdkit.Chem.Mol

    Raises:
        TypeError: smiles that is neither a str nor a ConformerResult.
        ValueError: a SMILES RDKit cannot read, of several fragments, a failed ConformerResult,
            or coords that are not three values per atom.
    """
    Chem = _rdkit()
    if isinstance(smiles, _core.ConformerResult):
        if smiles.error is not None:
            raise ValueError(f"smiles: a failed embedding ({smiles.error})")
        coords = smiles.coords if coords is None else coords
        smiles = smiles.smiles
    if not isinstance(smiles, str):
        raise TypeError(f"smiles: expected a str or a ConformerResult, got {type(smiles).__name__}")
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        raise ValueError(f"smiles: RDKit cannot read {smiles!r}")
    if len(Chem.GetMolFrags(mol)) > 1:
        raise ValueError(f"smiles: {smiles!r} has several fragments (this library reads the largest only)")
    mol = Chem.AddHs(mol)
    coords = list(coords if coords is not None else [])
    if len(coords) != 3 * mol.GetNumAtoms():
        raise ValueError(f"coords length {len(coords)} != 3 * atoms {mol.GetNumAtoms()}")
    # RDKit's AddHs appends the hydrogens of each atom in turn, after the
    # SMILES atoms: this library's order, which the element check confirms.
    _check_elements(smiles, [a.GetAtomicNum() for a in mol.GetAtoms()])
    conformer = Chem.Conformer(mol.GetNumAtoms())
    for i in range(mol.GetNumAtoms()):
        conformer.SetAtomPosition(i, (float(coords[3 * i]), float(coords[3 * i + 1]), float(coords[3 * i + 2])))
    conformer.Set3D(True)
    mol.AddConformer(conformer, assignId=True)
    return mol
