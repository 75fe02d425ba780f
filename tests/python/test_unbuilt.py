# SPDX-License-Identifier: MIT
"""Objects made by __new__ without __init__: every entry point raises TypeError, and none reads
memory that was never written."""
import subprocess
import sys

import pytest

import tivrel

# (what, code run on `unbuilt`, an object of the class made by __new__ alone)
CASES = {
    "Codec": [
        ("encode", "unbuilt.encode(b'x')"),
        ("decode", "unbuilt.decode(b'abcd')"),
        ("decode str", "unbuilt.decode('abcd')"),
        ("key", "unbuilt.key"),
        ("__repr__", "repr(unbuilt)"),
        ("__hash__", "hash(unbuilt)"),
        ("__eq__ with itself", "unbuilt == unbuilt"),
        ("__eq__ of a built one", "tivrel.Codec(tivrel.DEFAULT_KEY) == unbuilt"),
        ("__eq__ with a built one", "unbuilt == tivrel.Codec(tivrel.DEFAULT_KEY)"),
        ("an Encoder's key", "tivrel.Encoder(unbuilt)"),
        ("a Decoder's key", "tivrel.Decoder(unbuilt)"),
    ],
    "Encoder": [
        ("update", "unbuilt.update(b'x')"),
        ("finish", "unbuilt.finish()"),
    ],
    "Decoder": [
        ("update", "unbuilt.update(b'abcd')"),
        ("finish", "unbuilt.finish()"),
    ],
}

# Each case runs in an interpreter of its own: where the module fails, it crashes or hangs.
PROGRAM = """
import tivrel
unbuilt = tivrel.{cls}.__new__(tivrel.{cls})
try:
    {code}
except TypeError as error:
    print("TypeError", error)
else:
    print("no error")
"""


@pytest.mark.parametrize("cls,code", [(cls, code) for cls, cases in CASES.items() for _, code in cases],
                         ids=[f"{cls}.{what}" for cls, cases in CASES.items() for what, _ in cases])
def test_raises_type_error(cls, code):
    result = subprocess.run([sys.executable, "-c", PROGRAM.format(cls=cls, code=code)],
                            capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith("TypeError") and "__init__" in result.stdout, result.stdout


def test_every_entry_point_is_a_case():
    # A method or property added to a class needs its case here.
    for cls, cases in CASES.items():
        tried = {what for what, _ in cases}
        own = {name for name, value in vars(getattr(tivrel, cls)).items()
               if callable(value) or isinstance(value, property)} - {"__init__", "__new__"}
        missing = {name for name in own if not any(what.split()[0] == name for what in tried)}
        assert not missing, f"{cls}: {sorted(missing)}"


def test_built_objects_still_work():
    codec = tivrel.Codec(tivrel.DEFAULT_KEY)
    assert tivrel.Encoder(codec).update(b"foobar") == codec.encode(b"foobar")
    assert codec == tivrel.Codec(codec.key) and hash(codec) == hash(tivrel.Codec(codec.key))
