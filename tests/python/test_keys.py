# SPDX-License-Identifier: MIT
"""Keys as Python code hands them over: bytes-like or str, and what a broken key is told."""
import array

import pytest

import tivrel
from conftest import NAMED_KEYS, RFC4648

RULE = "Key must be 65 characters and no duplicate chars."


def test_a_str_key_is_one_byte_per_character(key):
    as_text = key.decode("latin-1")
    assert tivrel.Codec(as_text) == tivrel.Codec(key)
    assert tivrel.Codec(as_text).encode(b"any bytes") == tivrel.Codec(key).encode(b"any bytes")
    assert tivrel.encode(b"any bytes", key=as_text) == tivrel.Codec(key).encode(b"any bytes")


@pytest.mark.parametrize("make", [bytes, bytearray, memoryview, lambda k: array.array("B", k)],
                         ids=["bytes", "bytearray", "memoryview", "array"])
def test_any_bytes_like_key(make):
    key = NAMED_KEYS["high_bytes"]
    assert tivrel.Codec(make(key)) == tivrel.Codec(key)


DEFAULT = tivrel.DEFAULT_KEY
BAD_KEYS = [
    ("", "It has 0 characters."),
    (DEFAULT[:64], "It has 64 characters."),
    (DEFAULT + "!", "It has 66 characters."),
    (DEFAULT[:64] + "a", "'a' (U+0061) at index 64 repeats index 10."),
    ("\0" + DEFAULT[:63] + "\0", "U+0000 at index 64 repeats index 0."),
    (DEFAULT[:3] + "\u20ac" + DEFAULT[4:], "'\u20ac' (U+20AC) at index 3 is beyond U+00FF, so it stands for no byte."),
    (DEFAULT[:64] + "\U0001F600", "'\U0001F600' (U+1F600) at index 64 is beyond U+00FF"),
    # Every fault that applies, in the order length, repetition, range.
    (DEFAULT[:60] + "aa\u0100", "It has 63 characters. 'a' (U+0061) at index 60 repeats index 10. "
                                "'\u0100' (U+0100) at index 62 is beyond U+00FF"),
    (b"A" * 65, "The byte 0x41 ('A') at index 1 repeats index 0."),
    (RFC4648[:64] + b"\xff\xff", "It has 66 bytes. The byte 0xFF at index 65 repeats index 64."),
    (bytearray(RFC4648[:10]), "It has 10 bytes."),
]


@pytest.mark.parametrize("key,why", BAD_KEYS)
def test_a_broken_key_is_told_what_is_wrong(key, why):
    for make in (tivrel.Codec, lambda k: tivrel.encode(b"x", key=k), lambda k: tivrel.decode(b"x", key=k)):
        with pytest.raises(ValueError) as caught:
            make(key)
        message = str(caught.value)
        assert message.startswith(RULE + " ")
        assert why in message


@pytest.mark.parametrize("key,name", [(65, "int"), (None, "NoneType"), (list(RFC4648), "list")])
def test_a_key_of_another_type_is_a_type_error(key, name):
    with pytest.raises(TypeError, match=f"a key must be a str or a bytes-like object, not '{name}'"):
        tivrel.Codec(key)
    with pytest.raises(TypeError):
        tivrel.encode(b"x", key=key)


def test_a_key_must_be_one_block_of_bytes():
    with pytest.raises(BufferError):
        tivrel.Codec(memoryview(RFC4648 * 2)[::2])


def test_generate_key_gives_a_new_key_that_can_be_typed():
    keys = {tivrel.generate_key() for _ in range(20)}
    # Twenty keys from 90 characters: a repeat would mean the generator is not random at all.
    assert len(keys) == 20
    for key in keys:
        assert isinstance(key, str) and len(key) == 65 and len(set(key)) == 65
        assert all("!" <= c <= "~" and c not in "\"'`\\" for c in key), key
        codec = tivrel.Codec(key)
        assert codec.decode(codec.encode(b"any bytes")) == b"any bytes"
