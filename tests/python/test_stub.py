# SPDX-License-Identifier: MIT
"""The .pyi stub installed beside the module names what the module has, no more and no less."""
import ast
import os

import tivrel


def stub():
    path = os.path.join(os.path.dirname(tivrel.__file__), "tivrel.pyi")
    with open(path, encoding="utf-8") as f:
        return ast.parse(f.read(), path)


def public(names):
    return {name for name in names if not name.startswith("_")}


def defined(body):
    names = set()
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return names


def test_the_stub_names_every_public_name_of_the_module():
    tree = stub()
    assert public(defined(tree.body)) == public(dir(tivrel))


def test_the_stub_names_every_public_member_of_each_class():
    for node in stub().body:
        if isinstance(node, ast.ClassDef):
            assert public(defined(node.body)) == public(dir(getattr(tivrel, node.name))), node.name


def test_every_public_name_has_a_docstring():
    assert tivrel.__doc__
    for name in public(dir(tivrel)) - {"DEFAULT_KEY"}:
        value = getattr(tivrel, name)
        assert value.__doc__, name
        if isinstance(value, type):
            for member in public(dir(value)):
                assert getattr(value, member).__doc__, f"{name}.{member}"


def test_the_stub_package_for_type_checkers_holds_the_same_stub():
    folder = os.path.dirname(tivrel.__file__)
    with open(os.path.join(folder, "tivrel.pyi"), "rb") as beside, \
            open(os.path.join(folder, "tivrel-stubs", "__init__.pyi"), "rb") as package:
        assert beside.read() == package.read()
