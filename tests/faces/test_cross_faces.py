# SPDX-License-Identifier: MIT
"""Text written by one face is read back by every other, byte for byte: the tool (one line, -w 76,
CR LF line ends, two texts one after the other, a byte-order mark in front, --byte-text), the
Python module, the library from C++ and the window's clipboard, under the built-in key, the RFC 4648
key and a key with a character from U+0080 on. Strict reading is checked in every face against the
tests' literal reading, on every cause."""
import os
import random
import subprocess
import tempfile

import pytest

import tivrel
from format_reading import oracle_readings

TOOL = os.environ["TIVREL_TOOL"]
CPP_FACE = os.environ["TIVREL_CPP_FACE"]
WINDOW_FACE = os.environ["TIVREL_WINDOW_FACE"]

KEYS = {
    "built-in": tivrel.DEFAULT_KEY.encode("latin-1"),
    "rfc4648": b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=",
    # The digit of value 5 is U+00E9, which UTF-8 writes in two bytes.
    "e-acute": "ABCDEéGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=".encode("latin-1"),
}

# Sources that are text, so that the window, whose boxes hold text, takes part; each length
# modulo 3 and lines longer than 76 characters are among them.
TEXT_SOURCES = {
    "empty": b"",
    "one": b"f",
    "two": b"fo",
    "three": b"foo",
    "accents": ("Tivrel \u00e9t\u00e9 \u00fcber \U0001F600 " * 40).encode("utf-8"),
}
# Bytes that are not text, for every face but the window.
BINARY_SOURCES = {
    "all bytes": bytes(range(256)),
    "digits of value 5": b"\x14\x51\x45hello",
}


def utf8_key(key):
    return key.decode("latin-1").encode("utf-8")


@pytest.fixture(scope="module")
def key_files():
    """For each key, a key file in UTF-8 (as the tool and the window read by default) and one in
    byte text."""
    with tempfile.TemporaryDirectory() as folder:
        files = {}
        for name, key in KEYS.items():
            utf8_path = os.path.join(folder, name + ".utf8")
            byte_path = os.path.join(folder, name + ".bytes")
            with open(utf8_path, "wb") as f:
                f.write(utf8_key(key))
            with open(byte_path, "wb") as f:
                f.write(key)
            files[name] = (utf8_path, byte_path)
        yield files


def run(command, data, expect_status=0):
    result = subprocess.run(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert result.returncode == expect_status, (command, result.stderr)
    return result


def tool(key_files, key_name, args, data, byte_text=False, expect_status=0):
    utf8_path, byte_path = key_files[key_name]
    key_args = ["--byte-text", "--key-file=" + byte_path] if byte_text else ["--key-file=" + utf8_path]
    return run([TOOL, *key_args, *args], data, expect_status)


# A written text: its bytes, its form, what a reader must skip (line breaks, a byte-order mark) and
# the bytes it decodes to.
class Written:
    def __init__(self, text, utf8, line_breaks=False, bom=False, source=b""):
        self.text, self.utf8, self.line_breaks, self.bom, self.source = text, utf8, line_breaks, bom, source


def crlf(text):
    return text.replace(b"\n", b"\r\n")


def writers(key_files, key_name, source, text_source):
    key = KEYS[key_name]
    plain = tool(key_files, key_name, [], source).stdout
    wrapped = tool(key_files, key_name, ["-w", "76"], source).stdout
    half = len(source) // 2
    first = tool(key_files, key_name, [], source[:half]).stdout
    second = tool(key_files, key_name, [], source[half:]).stdout
    written = {
        # Even one line ends in an LF, which the readers skip as a line break.
        "tool": Written(plain, True, line_breaks=True, source=source),
        "tool -w 76": Written(wrapped, True, line_breaks=True, source=source),
        "tool CR LF": Written(crlf(wrapped), True, line_breaks=True, source=source),
        "tool twice": Written(first + second, True, line_breaks=True, source=source),
        "tool BOM": Written("\ufeff".encode("utf-8") + plain, True, line_breaks=True, bom=True, source=source),
        "tool --byte-text": Written(tool(key_files, key_name, ["-w", "76"], source, byte_text=True).stdout,
                                    False, line_breaks=True, source=source),
        "python": Written(tivrel.encode(source, key=key), False, source=source),
        "python utf8 wrap": Written(tivrel.encode(source, key=key, utf8=True, wrap=76), True,
                                    line_breaks=True, source=source),
        "python Encoder": Written(python_encoder(key, source), True, line_breaks=True, source=source),
        "c++": Written(run([CPP_FACE, "encode", key.hex(), "bytes", "0"], source).stdout, False, source=source),
        "c++ utf8 wrap": Written(run([CPP_FACE, "encode", key.hex(), "utf8", "76"], source).stdout, True,
                                 line_breaks=True, source=source),
    }
    if text_source:
        written["window"] = Written(run([WINDOW_FACE, key_files[key_name][0], "encode"], source).stdout, True,
                                    source=source)
    return written


def python_encoder(key, source):
    encoder = tivrel.Encoder(key, utf8=True, wrap=76)
    cuts = sorted(random.Random(len(source)).sample(range(len(source) + 1), min(3, len(source) + 1)))
    pieces = [source[a:b] for a, b in zip([0, *cuts], [*cuts, len(source)])]
    return b"".join(encoder.update(piece) for piece in pieces) + encoder.finish()


def python_decoder(key, text, **options):
    decoder = tivrel.Decoder(key, **options)
    rng = random.Random(len(text))
    out = b""
    at = 0
    while at < len(text):
        step = rng.randint(1, 7)
        out += decoder.update(text[at:at + step])
        at += step
    return out + decoder.finish()


def readings(key_files, key_name, written, text_source):
    """What every face reads from the written text, with the options it needs."""
    key = KEYS[key_name]
    options = {"utf8": written.utf8, "skip_line_breaks": written.line_breaks,
               # Python reads a byte-order mark as the foreign character it is; a file opened
               # with encoding="utf-8-sig" drops it, and so does ignore_garbage.
               "ignore_garbage": written.bom}
    letters = ("u" if written.utf8 else "") + ("l" if written.line_breaks else "") + ("b" if written.bom else "")
    read = {
        "tool": tool(key_files, key_name, ["-d"], written.text, byte_text=not written.utf8).stdout,
        "python": tivrel.decode(written.text, key=key, **options),
        "python Decoder": python_decoder(key, written.text, **options),
        "c++": run([CPP_FACE, "decode", key.hex(), letters or "-"], written.text).stdout,
    }
    if written.utf8:
        read["python str"] = tivrel.decode(written.text.decode("utf-8"), key=key,
                                           **{**options, "utf8": False})
        if text_source:
            read["window"] = run([WINDOW_FACE, key_files[key_name][0], "decode"], written.text).stdout
    return read


@pytest.mark.parametrize("key_name", list(KEYS))
@pytest.mark.parametrize("source_name", list(TEXT_SOURCES) + list(BINARY_SOURCES))
def test_every_face_reads_what_every_face_wrote(key_files, key_name, source_name):
    text_source = source_name in TEXT_SOURCES
    source = TEXT_SOURCES[source_name] if text_source else BINARY_SOURCES[source_name]
    failures = []
    for writer, written in writers(key_files, key_name, source, text_source).items():
        for reader, got in readings(key_files, key_name, written, text_source).items():
            if got != written.source:
                failures.append(f"{writer} -> {reader}: {got[:40]!r} for {written.source[:40]!r}")
    assert not failures, "\n".join(failures)


def test_the_forms_differ_only_under_a_key_from_u0080_on(key_files):
    source = BINARY_SOURCES["digits of value 5"]
    for key_name, key in KEYS.items():
        utf8 = tivrel.encode(source, key=key, utf8=True)
        byte_text = tivrel.encode(source, key=key)
        assert (utf8 != byte_text) == (key_name == "e-acute")
        assert tool(key_files, key_name, [], source).stdout == utf8 + b"\n"
        assert tool(key_files, key_name, [], source, byte_text=True).stdout == byte_text + b"\n"


# Texts with each strict fault (and canonical ones), as (key name, text) in byte text; the UTF-8
# form of each is checked too.
def strict_cases():
    cases = []
    for key_name, key in KEYS.items():
        canonical = tivrel.encode(b"foobar!", key=key)
        pad = key[64:65]
        digit = key[0:1]
        cases += [
            (key_name, canonical),
            # Two texts one after the other: the first one's padded group, then more text.
            (key_name, tivrel.encode(b"fo", key=key) + tivrel.encode(b"bar", key=key)),
            (key_name, canonical[:4] + b"\xff" + canonical[5:]),  # foreign
            (key_name, canonical[:4] + b"\xc3\xa9" + canonical[4:]),  # foreign unless the key has U+00E9
            (key_name, canonical[:5] + pad + canonical[6:]),  # pad in the middle
            (key_name, canonical[:-2]),  # missing pads (two digits of a short group)
            (key_name, tivrel.encode(b"foobar!!", key=key)[:-1]),  # missing pad
            (key_name, canonical[:-3] + key[1:2] + pad * 2),  # non-zero bits
            (key_name, canonical[:8] + digit),  # lone character
            (key_name, tivrel.encode(b"x" * 13, key=key).rstrip(pad)),  # 18 characters, no pads
        ]
    return cases


CAUSES = {1: "character not in the key", 2: "pad in the middle", 3: "missing pad at the end",
          4: "non-zero bits in the last digit", 5: "lone character at the end"}


@pytest.mark.parametrize("utf8", [False, True], ids=["byte text", "UTF-8"])
def test_strict_reading_agrees_with_the_oracle_in_every_face(key_files, utf8):
    cases = strict_cases()
    if utf8:
        # In UTF-8 each byte of a byte text becomes its character; a byte that is not the start of
        # a character stays as it is, one foreign character.
        cases = [(name, text.decode("latin-1").encode("utf-8")) for name, text in cases]
    letters = "us" if utf8 else "s"
    answers = oracle_readings([(KEYS[name], text, letters) for name, text in cases])
    seen_causes = set()
    for (key_name, text), (expected, cause, position) in zip(cases, answers):
        key = KEYS[key_name]
        seen_causes.add(cause)
        # The tool: the bytes before the fault, and the cause by name, counted from 1.
        status = 1 if cause else 0
        result = tool(key_files, key_name, ["-d", "--strict"], text, byte_text=not utf8, expect_status=status)
        assert result.stdout == expected, (key_name, text)
        if cause:
            message = f"tivrel: invalid input at character {position + 1}: {CAUSES[cause]}"
            assert message in result.stderr.decode("utf-8"), (key_name, text, result.stderr)
        # C++.
        result = run([CPP_FACE, "decode", key.hex(), letters], text, expect_status=3 if cause else 0)
        assert result.stdout == expected
        if cause:
            assert result.stderr.decode("ascii").split() == [str(cause), str(position)]
        # Python, whole and by a Decoder at every cut.
        if cause:
            with pytest.raises(tivrel.StrictError) as caught:
                tivrel.decode(text, key=key, strict=True, utf8=utf8)
            assert (caught.value.position, caught.value.cause, caught.value.decoded) == (
                position, CAUSES[cause], expected)
        else:
            assert tivrel.decode(text, key=key, strict=True, utf8=utf8) == expected
        for cut in range(len(text) + 1):
            decoder = tivrel.Decoder(key, strict=True, utf8=utf8)
            out = b""
            try:
                out += decoder.update(text[:cut])
                out += decoder.update(text[cut:])
                out += decoder.finish()
                assert not cause, (key_name, text, cut)
                assert out == expected
            except tivrel.StrictError as error:
                assert cause, (key_name, text, cut)
                assert (error.position, error.cause) == (position, CAUSES[cause]), (key_name, text, cut)
                assert out + error.decoded == expected, (key_name, text, cut)
    assert seen_causes == {0, *CAUSES}
