# SPDX-License-Identifier: MIT
"""Decoding text that no encoder wrote: characters outside the key, pads anywhere, tails. The
module must read it the way the format's literal readings do, the C++ tests' and this folder's."""
import random

import pytest

import format_reading
import tivrel
from conftest import NAMED_KEYS, RFC4648

# Hand-worked cases under the RFC 4648 key, each a reading rule.
RULES = [
    # A tail of one character is ignored; of two or three, gives one or two bytes.
    (b"Q", b""), (b"QQ", b"A"), (b"QUI", b"AB"), (b"QUJDR", b"ABC"), (b"QUJDRA", b"ABCD"),
    # A character not in the key reads as 0, like 'A'.
    (b"*UJD", b"\x01BC"), (b"Q\x80JD", b"@\x02C"), (b"QUJ ", b"AB@"),
    # A pad in the third or fourth slot ends its group, and groups go on after it.
    (b"QQ==QQ==", b"AA"), (b"QQ=AQUJD", b"AABC"), (b"QUI=QUJD", b"ABABC"),
    (b"QQ=", b"A"),
    # ... and a tail of two pads still gives its one byte of zero bits.
    (b"QQ====", b"A\x00"),
    # A pad in the first two slots counts as zero bits.
    (b"=UJD", b"\x01BC"), (b"Q=JD", b"@\x02C"), (b"==JD", b"\x00\x02C"), (b"====", b"\x00"),
    # Line breaks and spaces are characters like any other.
    (b"QUJD\nQUJD", b"ABC\x01\x05\x09"),
]


@pytest.mark.parametrize("text,expected", RULES)
def test_reading_rules_under_rfc4648(text, expected):
    assert format_reading.decode(RFC4648, text) == expected
    assert tivrel.Codec(RFC4648).decode(text) == expected


def random_texts(key, rng, count):
    """Texts of every short length and some long ones, drawn from the key's digits, its pad, and
    bytes that are not in it, with the pad and the foreign bytes frequent."""
    foreign = [b for b in range(256) if b not in key]
    pool = list(key) + [key[64]] * 16 + foreign[:8] * 2
    texts = []
    for i in range(count):
        size = i % 40 if i < count - 8 else rng.randrange(100, 3000)
        texts.append(bytes(rng.choice(pool) for _ in range(size)))
    return texts


def test_malformed_text_reads_as_the_literal_readings_say(key):
    rng = random.Random(key)
    texts = random_texts(key, rng, 400)
    oracle = format_reading.oracle_decodings([(key, text) for text in texts])
    codec = tivrel.Codec(key)
    for text, answer in zip(texts, oracle, strict=True):
        assert format_reading.decode(key, text) == answer, text
        assert codec.decode(text) == answer, text


def test_the_literal_encoding_matches_the_module(key):
    rng = random.Random(len(key) + key[0])
    codec = tivrel.Codec(key)
    for size in range(50):
        data = rng.randbytes(size)
        assert codec.encode(data) == format_reading.encode(key, data)


def test_concatenated_encodings_decode_to_concatenated_sources(key):
    codec = tivrel.Codec(key)
    pieces = [b"a", b"bc", b"def", b"", b"ghij", b"\x00\xff"]
    assert codec.decode(b"".join(codec.encode(p) for p in pieces)) == b"".join(pieces)


def test_foreign_characters_in_a_large_text_are_read_everywhere():
    # Past the vector kernels' blocks and the GIL threshold: a pad and a foreign byte every few
    # hundred characters.
    key = NAMED_KEYS["high_bytes"]
    rng = random.Random(7)
    text = bytearray(tivrel.Codec(key).encode(rng.randbytes(60000)))
    for at in range(5, len(text), 333):
        text[at] = key[64] if at % 2 else 0x41
    assert tivrel.Codec(key).decode(text) == format_reading.decode(key, bytes(text))
