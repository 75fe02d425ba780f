# SPDX-License-Identifier: MIT
"""Reading and writing text with the keyword options, by the module's functions, a Codec and the
stream coders cut anywhere, against the C++ tests' literal reading of the same options."""
import random

import pytest

import format_reading
import tivrel
from conftest import NAMED_KEYS, RFC4648

RFC = tivrel.Codec(RFC4648)

# The causes as the oracle numbers them (see tests/support/oracle.h).
CAUSES = {1: "character not in the key", 2: "pad in the middle", 3: "missing pad at the end",
          4: "non-zero bits in the last digit", 5: "lone character at the end"}

# Hand-worked cases under the RFC 4648 key: text, options, bytes, and (position, cause) of a fault.
CASES = [
    (b"Zm9v\nYmFy\n", {"skip_line_breaks": True}, b"foobar", None),
    (b"Zm9v\r\nYmFy\r\n", {"skip_line_breaks": True}, b"foobar", None),
    (b"Zm9v\nYmFy", {}, b"foo\x01\x89\x85", None),
    (b"Zm 9v!", {"ignore_garbage": True}, b"foo", None),
    (b"Zm8=YmFy", {"strict": True}, b"fo", (3, "pad in the middle")),
    (b"Zm8=\nYmFy", {"skip_line_breaks": True}, b"fobar", None),
    (b"Zm8=\nYmFy", {"skip_line_breaks": True, "strict": True}, b"fo", (3, "pad in the middle")),
    (b"Zm9vYmE", {"strict": True}, b"foo", (7, "missing pad at the end")),
    (b"Zm9vYQ", {"strict": True}, b"foo", (6, "missing pad at the end")),
    (b"Zm9vYR==", {"strict": True}, b"foo", (5, "non-zero bits in the last digit")),
    (b"Zm9vY", {"strict": True}, b"foo", (4, "lone character at the end")),
    (b"Zm9v Zm9v", {"strict": True}, b"foo", (4, "character not in the key")),
    ("Zm9v\u20acZm9v", {"strict": True}, b"foo", (4, "character not in the key")),
    (b"\xef\xbb\xbfZm9v", {"utf8": True}, b"foo", None),
    (b"Zm9v\xe2\x82\xacZm9v", {"utf8": True, "strict": True}, b"foo", (4, "character not in the key")),
]


@pytest.mark.parametrize("text,options,expected,fault", CASES)
def test_hand_worked_cases(text, options, expected, fault):
    for decode in (lambda: tivrel.decode(text, RFC4648, **options), lambda: RFC.decode(text, **options),
                   lambda: tivrel.decode(text, key=RFC, **options)):
        if fault is None:
            assert decode() == expected
            continue
        with pytest.raises(tivrel.StrictError) as caught:
            decode()
        assert (caught.value.position, caught.value.cause) == fault
        assert caught.value.decoded == expected
        assert isinstance(caught.value, ValueError)
        assert str(caught.value) == f"invalid input at index {fault[0]}: {fault[1]}"


def letters(options):
    names = {"utf8": "ub", "skip_line_breaks": "l", "ignore_garbage": "i", "strict": "s"}
    return "".join(names[name] for name, on in options.items() if on)


def streamed(decoder, text, rng):
    """The decoder's reading of text cut at random places, with the fault it raised, if any."""
    out = b""
    at = 0
    try:
        while at < len(text):
            step = rng.randrange(1, 9)
            out += decoder.update(text[at:at + step])
            at += step
        out += decoder.finish()
    except tivrel.StrictError as error:
        return out + error.decoded, (error.position, error.cause)
    return out, None


def random_text(key, utf8, rng):
    pieces = [bytes([c]) for c in key] + [key[64:65]] * 8 + [b"\n", b"\r\n", b" ", b"\xe2\x82\xac", b"\xff"]
    text = b"\xef\xbb\xbf" if rng.random() < 0.2 else b""
    for _ in range(rng.randrange(0, 40)):
        piece = rng.choice(pieces)
        if utf8 and len(piece) == 1 and piece[0] >= 0x80 and piece[0] in key:
            piece = piece.decode("latin-1").encode("utf-8")
        text += piece
    return text


def test_every_option_against_the_oracle_whole_and_in_pieces(key):
    rng = random.Random(23)
    cases = []
    for _ in range(300):
        options = {name: rng.random() < 0.5 for name in ("skip_line_breaks", "ignore_garbage", "strict", "utf8")}
        cases.append((random_text(key, options["utf8"], rng), options))
    answers = format_reading.oracle_readings([(key, text, letters(options)) for text, options in cases])
    codec = tivrel.Codec(key)
    for (text, options), (expected, cause, position) in zip(cases, answers):
        fault = (position, CAUSES[cause]) if cause else None
        try:
            whole, got = codec.decode(text, **options), None
        except tivrel.StrictError as error:
            whole, got = error.decoded, (error.position, error.cause)
        assert (whole, got) == (expected, fault), (text, options)
        assert streamed(tivrel.Decoder(codec, **options), text, rng) == (expected, fault), (text, options)


@pytest.mark.parametrize("wrap", [0, 1, 4, 76])
def test_writing_in_lines_and_utf8_reads_back_in_every_form(key, wrap):
    rng = random.Random(wrap)
    codec = tivrel.Codec(key)
    for size in list(range(0, 20)) + [200, 1000]:
        data = bytes(rng.randrange(256) for _ in range(size))
        for utf8 in (False, True):
            text = codec.encode(data, wrap=wrap, utf8=utf8)
            encoder = tivrel.Encoder(codec, wrap=wrap, utf8=utf8)
            cut = rng.randrange(0, size + 1)
            assert encoder.update(data[:cut]) + encoder.update(data[cut:]) + encoder.finish() == text
            one_line = codec.encode(data)
            assert text.replace(b"\n", b"") == (one_line.decode("latin-1").encode() if utf8 else one_line) \
                or b"\n" in key
            if b"\n" not in key and b"\r" not in key:
                assert codec.decode(text, skip_line_breaks=True, utf8=utf8, strict=True) == data
            if wrap:
                assert all(len(line.decode("utf-8" if utf8 else "latin-1")) <= wrap for line in text.split(b"\n"))


def test_a_key_with_characters_from_U0080_on_reads_the_tools_utf8():
    key = "ABCDE\u00e9GHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="
    source = b"\x14\x51\x45hello"
    text = tivrel.encode(source, key, utf8=True)
    assert text == "\u00e9\u00e9\u00e9\u00e9aGVsbG8=".encode("utf-8")
    assert tivrel.decode(text, key, utf8=True) == source
    assert tivrel.decode(text.decode("utf-8"), key) == source
    assert tivrel.decode(tivrel.encode(source, key), key) == source


@pytest.mark.parametrize("call,error", [
    (lambda: tivrel.encode(b"x", wrap=-1), ValueError),
    (lambda: tivrel.encode(b"x", wrap="76"), TypeError),
    (lambda: tivrel.encode(b"x", wrap=True), TypeError),
    (lambda: tivrel.decode(b"x", None, True), TypeError),
    (lambda: tivrel.decode(b"x", strict=True, unknown=1), TypeError),
    (lambda: tivrel.Decoder(RFC, True), TypeError),
])
def test_options_are_keyword_only_and_checked(call, error):
    with pytest.raises(error):
        call()
