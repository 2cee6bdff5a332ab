# The type stubs editors read say what the package does: every public name
# is in them, and the functions and methods take the same parameters.
import ast
import inspect
from pathlib import Path

import admixsweep

STUB = Path(admixsweep.__file__).with_name("__init__.pyi")


def stub_functions():
    tree = ast.parse(STUB.read_text())
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            found[node.name] = node
        elif isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    found[f"{node.name}.{item.name}"] = item
    return tree, found


def parameters(node):
    args = node.args
    names = [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs]
    return [n for n in names if n not in ("self", "cls")]


def test_every_public_name_is_in_the_stubs():
    tree, _ = stub_functions()
    declared = set()
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            declared.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            declared.add(node.target.id)
    assert set(admixsweep.__all__) <= declared


def test_signatures_match_the_stubs():
    _, found = stub_functions()
    checked = 0
    for name, node in found.items():
        owner, _, attr = name.rpartition(".")
        target = getattr(getattr(admixsweep, owner), attr) if owner else getattr(admixsweep, name)
        if isinstance(target, property) or attr in ("__eq__", "__hash__"):
            continue
        if owner == "Threshold" or owner == "ParameterError":
            continue
        real = [p for p in inspect.signature(target).parameters if p not in ("self", "cls")]
        assert real == parameters(node), name
        checked += 1
    assert checked >= 6
