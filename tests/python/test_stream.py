# SPDX-License-Identifier: MIT
"""Encoder and Decoder: a text in pieces gives what the whole text gives, wherever it is cut."""
import itertools
import random
import threading

import pytest

import format_reading
import tivrel
from conftest import NAMED_KEYS, RFC4648


def cuts_of(value, count):
    """Every way to cut value into count + 1 pieces (empty pieces included)."""
    for points in itertools.combinations_with_replacement(range(len(value) + 1), count):
        bounds = (0, *points, len(value))
        yield [value[a:b] for a, b in zip(bounds, bounds[1:])]


def streamed(coder, pieces):
    return b"".join(coder.update(piece) for piece in pieces) + coder.finish()


def test_encoding_at_every_cut(key):
    codec = tivrel.Codec(key)
    encoder = tivrel.Encoder(key)
    rng = random.Random(3)
    for size in range(13):
        data = rng.randbytes(size)
        whole = codec.encode(data)
        for count in (1, 2):
            for pieces in cuts_of(data, count):
                # One encoder for every text: finish readies it for the next.
                assert streamed(encoder, pieces) == whole, pieces


def test_decoding_at_every_cut(key):
    # Texts that break every reading rule: pads anywhere, characters not in the key, tails.
    codec = tivrel.Codec(key)
    decoder = tivrel.Decoder(key)
    rng = random.Random(4)
    foreign = [b for b in range(256) if b not in key][:3]
    pool = list(key) + [key[64]] * 12 + foreign * 4
    for size in range(14):
        text = bytes(rng.choice(pool) for _ in range(size))
        whole = format_reading.decode(key, text)
        assert codec.decode(text) == whole
        for count in (1, 2):
            for pieces in cuts_of(text, count):
                assert streamed(decoder, pieces) == whole, pieces


@pytest.mark.parametrize("size", [1 << 16, (1 << 20) + 1])
def test_large_inputs_in_random_pieces(size):
    key = NAMED_KEYS["high_bytes"]
    codec = tivrel.Codec(key)
    rng = random.Random(size)
    data = rng.randbytes(size)
    text = bytearray(codec.encode(data))
    for at in range(7, len(text), 1001):
        text[at] = key[64]
    for _ in range(3):
        bounds = sorted(rng.sample(range(size), 20))
        pieces = [data[a:b] for a, b in zip([0, *bounds], [*bounds, size])]
        assert streamed(tivrel.Encoder(key), pieces) == codec.encode(data)
        bounds = sorted(rng.sample(range(len(text)), 20))
        pieces = [text[a:b] for a, b in zip([0, *bounds], [*bounds, len(text)])]
        assert streamed(tivrel.Decoder(key), pieces) == codec.decode(text)


def test_pieces_of_every_kind():
    codec = tivrel.Codec(RFC4648)
    data = bytes(range(200))
    text = codec.encode(data)
    encoder = tivrel.Encoder(RFC4648)
    pieces = [data[:10], bytearray(data[10:50]), memoryview(data)[50:51], data[51:51],
              memoryview(b"xx" + data[51:] + b"yy")[2:-2]]
    assert streamed(encoder, pieces) == text
    decoder = tivrel.Decoder(RFC4648)
    # A decoder takes str pieces too, one byte per character, and a character beyond U+00FF is one
    # character that is not in the key.
    assert streamed(decoder, [text[:5].decode("ascii"), text[5:33], bytearray(text[33:])]) == data
    assert streamed(decoder, ["QU\u20ac", "JD"]) == codec.decode(b"QU\x00JD")
    assert streamed(decoder, ["QQ=", "=QQ", "\U0001F600"]) == codec.decode(b"QQ==QQ\x00")


def test_results_are_bytes_and_finish_alone_is_empty():
    encoder = tivrel.Encoder()
    assert encoder.finish() == b""
    assert type(encoder.update(b"ab")) is bytes
    assert encoder.finish() == tivrel.encode(b"ab")
    decoder = tivrel.Decoder()
    assert decoder.finish() == b""
    assert decoder.update(tivrel.encode(b"abcd")[:5]) == b"abc"
    assert decoder.finish() == b""
    assert tivrel.Decoder(tivrel.DEFAULT_KEY).update(tivrel.encode(b"xyz")) == b"xyz"


def test_the_key_of_a_coder():
    key = NAMED_KEYS["nul_pad"]
    data = b"with the key as bytes, as str or as a Codec"
    whole = tivrel.Codec(key).encode(data)
    for given in (key, key.decode("latin-1"), tivrel.Codec(key), bytearray(key)):
        assert streamed(tivrel.Encoder(given), [data]) == whole
        assert streamed(tivrel.Decoder(given), [whole]) == data
        assert streamed(tivrel.Encoder(key=given), [data]) == whole
    with pytest.raises(ValueError, match="Key must be 65 characters and no duplicate chars. It has 3"):
        tivrel.Encoder("abc")
    with pytest.raises(ValueError, match="Key must be 65 characters and no duplicate chars."):
        tivrel.Decoder(b"a" * 65)


def test_what_a_coder_refuses():
    with pytest.raises(TypeError, match="a bytes-like object is required, not 'str'"):
        tivrel.Encoder().update("text")
    with pytest.raises(TypeError, match="a bytes-like object or str is required, not 'int'"):
        tivrel.Decoder().update(3)
    with pytest.raises(BufferError, match="not C-contiguous"):
        tivrel.Encoder().update(memoryview(bytes(10))[::2])


def test_a_coder_per_thread_and_one_coder_shared():
    key = NAMED_KEYS["rfc4648"]
    codec = tivrel.Codec(key)
    failures = []

    def own(seed):
        rng = random.Random(seed)
        for _ in range(20):
            data = rng.randbytes(rng.choice([10, 5000, 100000]))
            cut = rng.randrange(len(data))
            if streamed(tivrel.Encoder(codec), [data[:cut], data[cut:]]) != codec.encode(data):
                failures.append(seed)

    threads = [threading.Thread(target=own, args=(seed,)) for seed in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []

    # Threads that feed one encoder at once are served one at a time: each piece is encoded whole,
    # once, and since the pieces are alike and of whole groups, the outputs in any order make up
    # the encoding of them all.
    shared = tivrel.Encoder(codec)
    outputs = []
    piece = bytes(300000)

    def feed():
        for _ in range(10):
            outputs.append(shared.update(piece))

    threads = [threading.Thread(target=feed) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    outputs.append(shared.finish())
    assert b"".join(outputs) == codec.encode(piece * 40)
