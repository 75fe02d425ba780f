# SPDX-License-Identifier: MIT
"""Every kind of object the module reads: bytes-like objects of each type, str for encoded text,
and the clear errors for what it cannot read."""
import array
import mmap

import pytest

import tivrel
from conftest import NAMED_KEYS, RFC4648

DATA = bytes(range(256)) * 3 + b"tail"  # 772 bytes, 1032 characters
RFC = tivrel.Codec(RFC4648)
TEXT = RFC.encode(DATA)


def mapped(raw):
    memory = mmap.mmap(-1, len(raw))
    memory.write(raw)
    return memory


# The same bytes as each kind of bytes-like object that is one block in memory (every test input
# here is a multiple of four bytes long, for the two-dimensional view).
BYTES_LIKE = {
    "bytes": bytes,
    "bytearray": bytearray,
    "memoryview": memoryview,
    "memoryview_slice": lambda raw: memoryview(b"xx" + raw + b"yy")[2:-2],
    "memoryview_2d": lambda raw: memoryview(raw).cast("B", [4, len(raw) // 4]),
    "array": lambda raw: array.array("B", raw),
    "mmap": mapped,
}


@pytest.mark.parametrize("kind", list(BYTES_LIKE))
def test_every_bytes_like_object_encodes_and_decodes(kind):
    make = BYTES_LIKE[kind]
    assert RFC.encode(make(DATA)) == TEXT
    assert tivrel.encode(make(DATA), key=RFC4648) == TEXT
    assert RFC.decode(make(TEXT)) == DATA
    assert tivrel.decode(make(TEXT), key=RFC4648) == DATA


def test_items_wider_than_a_byte_are_read_as_their_bytes():
    wide = array.array("I", range(1000))
    assert RFC.encode(wide) == RFC.encode(wide.tobytes())
    assert RFC.decode(array.array("I", TEXT[:len(TEXT) // 4 * 4])) == RFC.decode(TEXT[:len(TEXT) // 4 * 4])


@pytest.mark.parametrize("view", [memoryview(DATA)[::2], memoryview(DATA)[::-1],
                                  memoryview(bytes(64)).cast("I")[::2]],
                         ids=["every_second", "reversed", "every_second_word"])
def test_a_buffer_that_is_not_one_block_is_refused_clearly(view):
    for call in (RFC.encode, RFC.decode, tivrel.encode, tivrel.decode):
        with pytest.raises(BufferError, match="not C-contiguous.*bytes"):
            call(view)


def test_a_bytearray_is_read_in_place():
    # While the module reads a bytearray it holds the buffer, and the data stays the caller's:
    # afterwards it can be resized again.
    data = bytearray(DATA)
    assert RFC.encode(data) == TEXT
    data += b"more"
    assert RFC.encode(data) == RFC.encode(DATA + b"more")


@pytest.mark.parametrize("value,message", [
    (3, "a bytes-like object is required, not 'int'"),
    (None, "a bytes-like object is required, not 'NoneType'"),
    ("text", "a bytes-like object is required, not 'str'"),
    ([1, 2], "a bytes-like object is required, not 'list'"),
])
def test_encode_refuses_what_is_not_bytes(value, message):
    with pytest.raises(TypeError, match=message):
        RFC.encode(value)
    with pytest.raises(TypeError, match=message):
        tivrel.encode(value)


@pytest.mark.parametrize("value,name", [(3, "int"), (None, "NoneType"), ([1], "list")])
def test_decode_refuses_what_is_neither_bytes_nor_str(value, name):
    with pytest.raises(TypeError, match=f"a bytes-like object or str is required, not '{name}'"):
        RFC.decode(value)


def test_decode_reads_a_str_one_byte_per_character(key):
    codec = tivrel.Codec(key)
    text = codec.encode(DATA)
    assert codec.decode(text.decode("latin-1")) == DATA
    assert tivrel.decode(text.decode("latin-1"), key=key.decode("latin-1")) == DATA


@pytest.mark.parametrize("wide", ["\u20ac", "\u0100", "\U0001F600", "\ud800"],
                         ids=["euro", "U+0100", "emoji", "lone_surrogate"])
def test_a_character_beyond_U00FF_is_one_character_not_in_the_key(key, wide):
    # Python stores such a str two or four bytes per character; each wide character is one slot
    # that reads as a character not in the key.
    codec = tivrel.Codec(key)
    foreign = next(chr(b) for b in range(256) if b not in key)
    text = codec.encode(DATA).decode("latin-1")
    for at in (0, 1, 2, 3, 17, len(text) - 1):
        with_wide = text[:at] + wide + text[at + 1:]
        with_foreign = text[:at] + foreign + text[at + 1:]
        assert codec.decode(with_wide) == codec.decode(with_foreign.encode("latin-1"))


def test_a_large_wide_str_decodes_as_its_bytes():
    key = NAMED_KEYS["high_bytes"]
    codec = tivrel.Codec(key)
    data = bytes(range(256)) * 1000
    text = codec.encode(data).decode("latin-1")
    assert codec.decode(text + "\u20ac") == data + codec.decode(b"")
    assert codec.decode(text + "\u20ac" + text[:3]) == codec.decode(codec.encode(data) + b"\0" + text[:3].encode("latin-1"))


def test_arguments_by_position_and_by_name():
    key = RFC4648.decode("ascii")
    assert tivrel.encode(data=DATA, key=key) == TEXT
    assert tivrel.encode(DATA, key) == TEXT
    assert tivrel.decode(text=TEXT, key=key) == DATA
    assert RFC.encode(data=DATA) == TEXT
    assert RFC.decode(text=TEXT) == DATA
    assert tivrel.Codec.encode(RFC, DATA) == TEXT


@pytest.mark.parametrize("call,message", [
    (lambda: tivrel.encode(), r"encode\(\) missing required argument 'data'"),
    (lambda: tivrel.decode(key=RFC4648), r"decode\(\) missing required argument 'text'"),
    (lambda: tivrel.encode(DATA, RFC4648, RFC4648), r"encode\(\) takes at most 2 arguments \(3 given\)"),
    (lambda: RFC.encode(DATA, RFC4648), r"encode\(\) takes at most 1 argument \(2 given\)"),
    (lambda: RFC.decode(TEXT, key=RFC4648), r"decode\(\) got an unexpected keyword argument 'key'"),
    (lambda: tivrel.encode(DATA, data=DATA), r"encode\(\) got multiple values for argument 'data'"),
    (lambda: tivrel.decode(TEXT, RFC4648, key=RFC4648), r"decode\(\) got multiple values for argument 'key'"),
    (lambda: tivrel.Codec.encode(b"not a codec", DATA), r"doesn't apply to a 'bytes' object"),
])
def test_a_call_that_does_not_fit_is_a_type_error(call, message):
    with pytest.raises(TypeError, match=message):
        call()
