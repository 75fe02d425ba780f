# SPDX-License-Identifier: MIT
"""Encoding and decoding under every named key, beside Python's own Base64 with its alphabet
changed, across the sizes where the codec changes how it works."""
import base64
import random

import pytest

import tivrel
from conftest import NAMED_KEYS, RFC4648

# Around the groups, around the vector kernels' blocks, and past the size from which the GIL is
# released.
SIZES = [0, 1, 2, 3, 4, 5, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 95, 96, 97, 1000,
         16 * 1024 - 1, 16 * 1024, 16 * 1024 + 1, 1 << 20, (1 << 20) + 2]


def reference_encoding(key, data):
    return base64.b64encode(data).translate(bytes.maketrans(RFC4648, key))


@pytest.mark.parametrize("size", SIZES)
def test_encode_is_base64_in_the_keys_characters_and_decodes_back(key, size):
    data = random.Random(size).randbytes(size)
    codec = tivrel.Codec(key)
    text = codec.encode(data)
    assert type(text) is bytes
    assert text == reference_encoding(key, data)
    back = codec.decode(text)
    assert type(back) is bytes
    assert back == data


@pytest.mark.parametrize("size", [0, 1, 2, 3, 100, 1 << 16])
def test_module_functions_match_the_codec(key, size):
    data = random.Random(size).randbytes(size)
    text = tivrel.Codec(key).encode(data)
    assert tivrel.encode(data, key) == text
    assert tivrel.encode(data, key=key) == text
    assert tivrel.decode(text, key=key) == data


def test_module_functions_switch_between_keys():
    # The module keeps the last key's tables: alternating keys must not mix them up.
    data = b"switching keys"
    for _ in range(3):
        for key in NAMED_KEYS.values():
            assert tivrel.encode(data, key=key) == reference_encoding(key, data)
            assert tivrel.decode(reference_encoding(key, data), key=key) == data


def test_the_built_in_key():
    assert tivrel.DEFAULT_KEY == "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_."
    assert tivrel.encode(b"a very secret string.") == b"oi1Spn9V87dBoT9Bt21Pt79FrCsK"
    assert tivrel.decode(b"oi1Spn9V87dBoT9Bt21Pt79FrCsK") == b"a very secret string."
    assert tivrel.encode(b"abc", key=tivrel.DEFAULT_KEY) == tivrel.Codec(tivrel.DEFAULT_KEY).encode(b"abc")


def test_rfc4648_examples():
    rfc = tivrel.Codec(RFC4648)
    for data, text in [(b"", b""), (b"f", b"Zg=="), (b"fo", b"Zm8="), (b"foo", b"Zm9v"),
                       (b"foob", b"Zm9vYg=="), (b"fooba", b"Zm9vYmE="), (b"foobar", b"Zm9vYmFy")]:
        assert rfc.encode(data) == text
        assert rfc.decode(text) == data


def test_codec_shows_compares_and_hashes_by_its_key(key):
    codec = tivrel.Codec(key)
    assert codec.key == key.decode("latin-1")
    assert eval(repr(codec), {"tivrel": tivrel}) == codec
    assert codec == tivrel.Codec(key.decode("latin-1"))
    assert hash(codec) == hash(tivrel.Codec(key))
    assert codec != tivrel.Codec(bytes(reversed(key)))
    assert codec != key
