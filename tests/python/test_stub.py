# SPDX-License-Identifier: MIT
"""The .pyi stub installed beside the module names what the module has, no more and no less."""
import ast
import inspect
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


def members(cls):
    """A class's own public members; for an exception, those of a raised one beyond ValueError's."""
    if issubclass(cls, BaseException):
        with_fault = None
        try:
            tivrel.decode(b"====", strict=True)
        except cls as error:
            with_fault = error
        return public(dir(with_fault)) - public(dir(ValueError()))
    return public(dir(cls))


def parameters(node):
    """The parameter names of a stub's function, with * before the keyword-only ones."""
    names = [a.arg for a in node.args.posonlyargs + node.args.args if a.arg != "self"]
    if node.args.kwonlyargs:
        names += ["*"] + [a.arg for a in node.args.kwonlyargs]
    return names


def shown(callable_):
    """The parameter names that inspect shows, with * before the keyword-only ones."""
    names = []
    for p in inspect.signature(callable_).parameters.values():
        if p.kind == p.KEYWORD_ONLY and "*" not in names:
            names.append("*")
        if p.name != "self":
            names.append(p.name)
    return names


def test_the_stub_names_every_public_name_of_the_module():
    tree = stub()
    assert public(defined(tree.body)) == public(dir(tivrel))


def test_the_stub_names_every_public_member_of_each_class():
    for node in stub().body:
        if isinstance(node, ast.ClassDef):
            assert public(defined(node.body)) == members(getattr(tivrel, node.name)), node.name


def test_inspect_shows_the_parameters_that_the_stub_names():
    for node in stub().body:
        if isinstance(node, ast.FunctionDef):
            assert shown(getattr(tivrel, node.name)) == parameters(node), node.name
        elif isinstance(node, ast.ClassDef) and not node.name.endswith("Error"):
            cls = getattr(tivrel, node.name)
            for member in node.body:
                if isinstance(member, ast.FunctionDef) and member.name == "__init__":
                    assert shown(cls) == parameters(member), node.name
                elif isinstance(member, ast.FunctionDef) and not member.name.startswith("_") \
                        and not member.decorator_list:
                    assert shown(getattr(cls, member.name)) == parameters(member), f"{node.name}.{member.name}"


def test_the_version_is_the_projects():
    assert tivrel.__version__.count(".") == 2


def test_every_public_name_has_a_docstring():
    assert tivrel.__doc__
    for name in public(dir(tivrel)) - {"DEFAULT_KEY"}:
        value = getattr(tivrel, name)
        assert value.__doc__, name
        if isinstance(value, type) and not issubclass(value, BaseException):
            for member in public(dir(value)):
                assert getattr(value, member).__doc__, f"{name}.{member}"


def test_the_stub_package_for_type_checkers_holds_the_same_stub():
    folder = os.path.dirname(tivrel.__file__)
    with open(os.path.join(folder, "tivrel.pyi"), "rb") as beside, \
            open(os.path.join(folder, "tivrel-stubs", "__init__.pyi"), "rb") as package:
        assert beside.read() == package.read()
