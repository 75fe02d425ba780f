#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of the built tivrel executable: run it as a user would and check what it writes, what it
says on standard error and how it exits.

    cli_test.py --tivrel PATH --oracle PATH [unittest arguments, e.g. a class name]
"""
import argparse
import base64
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

TIVREL = ""
ORACLE = ""
SANITIZED = False
MAN_PAGES = []
COMPLETION = ""

RFC_KEY = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="
DEFAULT_KEY = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_."
# 65 characters beyond ASCII, U+00A0..U+00E0: every one is two bytes in UTF-8.
LATIN1_KEY = "".join(chr(c) for c in range(0xA0, 0xA0 + 65))
# Mostly ASCII with some Latin-1 letters, the pad among them.
MIXED_KEY = RFC_KEY[:60] + "éüßñ" + "Ø"
# Keys that hold a line break, under which line breaks are digits.
CR_KEY = "\r" + RFC_KEY[1:]
LF_KEY = RFC_KEY[:64] + "\n"

# The tool's block sizes, so that inputs can straddle their boundaries.
ENCODE_BLOCK = 3 << 18
DECODE_BLOCK = 1 << 20

TRY = "Try 'tivrel --help' for more information.\n"
KEY_SENTENCE = "Key must be 65 characters and no duplicate chars."
KEY_RULE = "tivrel: " + KEY_SENTENCE


def run(args, stdin=b"", stdout=subprocess.PIPE, stdin_fd=None, max_file_size=None,
        block=None, memory=None, cwd=None, env_extra=None):
    """Runs tivrel with args on the bytes stdin, or on the file stdin_fd. max_file_size bounds the
    files it may write, for a test whose failure would fill the disk; block sets the tool's test
    block size, memory its address space in bytes; env_extra adds to its environment."""
    inputs = {"stdin": stdin_fd} if stdin_fd is not None else {"input": stdin}
    env = {"LC_ALL": "C.UTF-8", "PATH": os.environ.get("PATH", ""), **(env_extra or {})}
    if block is not None:
        env["TIVREL_TEST_BLOCK_SIZE"] = str(block)

    def limit():
        if max_file_size is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (max_file_size, max_file_size))
        if memory is not None:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
    return subprocess.run([TIVREL, *args], stdout=stdout, stderr=subprocess.PIPE, env=env,
                          preexec_fn=limit, timeout=120, cwd=cwd, **inputs)


def reference_encoding(key, data, wrap=0):
    """The encoding of data under key, by way of Python's own Base64 and a change of alphabet:
    lines of wrap characters, and a final line break unless data is empty."""
    rfc = base64.b64encode(data).decode("ascii")
    text = rfc.translate(str.maketrans(RFC_KEY, key))
    if wrap:
        text = "\n".join(text[i:i + wrap] for i in range(0, len(text), wrap))
    return text.encode("utf-8") + (b"\n" if data else b"")


def oracle_reading(key, text, *options):
    """The literal oracle's reading of text with the tool's options (-i, --strict, --byte-text)."""
    hexkey = key.encode("latin-1").hex()
    return subprocess.run([ORACLE, hexkey, *options], input=text, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def oracle_decoding(key, text, ignore_garbage=False):
    return oracle_reading(key, text, *(["-i"] if ignore_garbage else [])).stdout


def gnu(*args, data):
    """What a GNU or OpenSSL program writes for data."""
    return subprocess.run(list(args), input=data, stdout=subprocess.PIPE, check=True).stdout


class Temp(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tivrel-test-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def file(self, name, content):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(content)
        return path


class RoundTrip(Temp):
    """Encoding and decoding on standard input and files, across the block boundaries."""

    SIZES = [0, 1, 2, 3, 4, 100,
             ENCODE_BLOCK - 1, ENCODE_BLOCK, ENCODE_BLOCK + 1, 2 * ENCODE_BLOCK + 2,
             DECODE_BLOCK // 4 * 3 - 1, DECODE_BLOCK // 4 * 3 + 2]

    def check(self, key_args, key, data, block=None):
        expected = reference_encoding(key, data)
        path = self.file("in", data)
        for source, stdin in ((["-"], data), ([path], b""), ([], data)):
            encoded = run([*key_args, *source], stdin=stdin, block=block)
            self.assertEqual((encoded.returncode, encoded.stderr), (0, b""))
            self.assertEqual(encoded.stdout, expected, f"{len(data)} bytes from {source}")
        text = self.file("text", expected)
        for source, stdin in (([text], b""), ([], expected)):
            decoded = run(["-d", *key_args, *source], stdin=stdin, block=block)
            self.assertEqual((decoded.returncode, decoded.stderr), (0, b""))
            self.assertEqual(decoded.stdout, data, f"{len(data)} bytes from {source}")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data, "the input file was changed")

    def test_default_key_around_the_block_sizes(self):
        rng = random.Random(1)
        for size in self.SIZES:
            self.check([], DEFAULT_KEY, rng.randbytes(size))

    def test_non_ascii_key_around_the_block_sizes(self):
        # Each character is two bytes, so the text's blocks cut UTF-8 sequences in two.
        rng = random.Random(2)
        for size in self.SIZES:
            self.check(["-k", LATIN1_KEY], LATIN1_KEY, rng.randbytes(size))

    def test_tiny_blocks(self):
        rng = random.Random(3)
        data = rng.randbytes(1000)
        for block in (1, 2, 3, 4, 5, 6, 7, 8, 9):
            for key in (DEFAULT_KEY, MIXED_KEY, LATIN1_KEY):
                with self.subTest(block=block, key=key):
                    self.check(["--key", key], key, data, block)

    def test_options_after_the_file(self):
        path = self.file("in", b"foobar")
        self.assertEqual(run([path, "-k", RFC_KEY]).stdout, b"Zm9vYmFy\n")
        self.assertEqual(run([self.file("t", b"Zm9vYmFy\n"), "--decode", "--key=" + RFC_KEY]).stdout,
                         b"foobar")

    def test_options_read_as_gnu_tools_read_them(self):
        self.file("-d", b"Zm9v\n")
        self.file("text", b"Zm9v\n")
        cases = [
            # (arguments, environment, standard output, standard error)
            (["-dk", "base64", "text"], {}, b"foo", b""),
            (["-dkbase64", "text"], {}, b"foo", b""),
            (["--dec", "--key", "base64", "text"], {}, b"foo", b""),
            (["text", "--de", "-k", "base64"], {}, b"foo", b""),
            # "--" ends the options: what follows is the file, whatever it looks like.
            (["-k", "base64", "--", "-d"], {}, b"Wm05dgo=\n", b""),
            (["-k", "base64", "-d", "--", "-"], {}, b"bar", b""),
            # As in every GNU tool, POSIXLY_CORRECT makes the first operand end the options.
            (["text", "-d"], {"POSIXLY_CORRECT": "1"}, b"", ("tivrel: extra operand '-d'\n" + TRY).encode()),
        ]
        for args, env, stdout, stderr in cases:
            with self.subTest(args=args, env=env):
                result = run(args, stdin=b"YmFy", cwd=self.dir, env_extra=env)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1 if stderr else 0, stdout, stderr))


class Kernels(unittest.TestCase):
    """Every codec kernel the machine runs, chosen by name, writes the same bytes."""

    def test_every_kernel_writes_the_same_bytes(self):
        refused = run(["--kernel=no-such-kernel"])
        self.assertEqual((refused.returncode, refused.stdout), (1, b""))
        first, _, names = refused.stderr.decode().partition("; this machine runs: ")
        self.assertEqual(first, "tivrel: invalid kernel 'no-such-kernel'")
        names, _, rest = names.partition("\n")
        self.assertEqual(rest, TRY)
        kernels = names.split(", ")
        self.assertIn("plain", kernels)
        rng = random.Random(5)
        source = bytes(rng.randrange(256) for _ in range(100_000))
        text = bytes(rng.choice(b"0123456789abcXYZ-_.=\n \xc3\xa9") for _ in range(100_000))
        for args, stdin in ((["-k", MIXED_KEY], source), (["-d"], text), (["-d", "-k", MIXED_KEY], text)):
            outputs = {kernel: run([f"--kernel={kernel}", *args], stdin=stdin).stdout for kernel in kernels}
            self.assertEqual(len(set(outputs.values())), 1, f"{args}: {list(outputs)}")
            self.assertEqual(outputs["plain"], run(args, stdin=stdin).stdout)


class GnuBase64(unittest.TestCase):
    """With the RFC 4648 key the tool writes and reads what GNU base64 does."""

    def setUp(self):
        self.base64 = shutil.which("base64")
        if not self.base64:
            self.skipTest("GNU base64 not found")

    def test_encodes_as_base64_w0_and_decodes_what_it_writes(self):
        rng = random.Random(4)
        for size in (0, 1, 2, 3, 57, 58, 1000, ENCODE_BLOCK + 1):
            data = rng.randbytes(size)
            gnu = subprocess.run([self.base64, "-w0"], input=data, stdout=subprocess.PIPE,
                                 check=True).stdout
            self.assertEqual(run(["-k", RFC_KEY], stdin=data).stdout, gnu + b"\n" if data else b"", size)
            for text in (gnu, gnu + b"\n", gnu + b"\r\n"):
                self.assertEqual(run(["-d", "-k", RFC_KEY], stdin=text).stdout, data, size)

    def test_short_inputs_are_byte_for_byte_what_base64_writes(self):
        for data in (b"f", b"foobar", bytes(range(57))):
            gnu = subprocess.run([self.base64], input=data, stdout=subprocess.PIPE,
                                 check=True).stdout
            self.assertEqual(run(["-k", RFC_KEY], stdin=data).stdout, gnu)


def crlf(text):
    return text.replace(b"\n", b"\r\n")


class LineBreaks(Temp):
    """Under a key without LF and CR every line break is skipped: the wrapped text of GNU base64
    and OpenSSL, text saved with CR LF, concatenated encodings and a leading byte-order mark all
    decode to their sources."""

    SIZES = [0, 1, 2, 3, 57, 58, 76 * 3, 1000, ENCODE_BLOCK + 1, DECODE_BLOCK // 4 * 3 + 5]

    def setUp(self):
        super().setUp()
        for program in ("base64", "openssl"):
            if not shutil.which(program):
                self.skipTest(f"{program} not found")

    def texts(self, data):
        """(what, text) pairs that each hold the encoding of data."""
        wrapped = gnu("base64", data=data)
        return [
            ("base64", wrapped),
            ("base64 -w0", gnu("base64", "-w0", data=data)),
            ("base64 -w 1", gnu("base64", "-w", "1", data=data)),
            ("openssl base64", gnu("openssl", "base64", data=data)),
            ("base64 in CR LF lines", crlf(wrapped)),
            ("base64 after a byte-order mark", b"\xef\xbb\xbf" + wrapped),
            ("tivrel -k base64 -w 64", run(["-k", "base64", "-w", "64"], stdin=data).stdout),
        ]

    def test_wrapped_text_decodes_to_its_source(self):
        rng = random.Random(21)
        for size in self.SIZES:
            data = rng.randbytes(size)
            for what, text in self.texts(data):
                path = self.file("text", text)
                for args, stdin in ((["-d", "-k", "base64", path], b""), (["-d", "-k", "base64"], text)):
                    result = run(args, stdin=stdin)
                    self.assertEqual((result.returncode, result.stderr), (0, b""), what)
                    self.assertTrue(result.stdout == data, f"{what}, {size} bytes")

    def test_wrapped_text_across_tiny_blocks(self):
        data = random.Random(22).randbytes(200)
        for what, text in self.texts(data):
            for block in (1, 2, 3, 5, 77):
                result = run(["-d", "-k", "base64"], stdin=text, block=block)
                self.assertEqual((result.returncode, result.stdout), (0, data), f"{what}, {block}")

    def test_concatenated_encodings_decode_to_concatenated_sources(self):
        rng = random.Random(23)
        pieces = [rng.randbytes(n) for n in (3, 1, 2, 0, 100, 5)]
        for key_args, key in (([], DEFAULT_KEY), (["-k", "base64"], RFC_KEY), (["-k", LATIN1_KEY], LATIN1_KEY)):
            own = b"".join(run(key_args, stdin=p).stdout for p in pieces)
            result = run(["-d", *key_args], stdin=own)
            self.assertEqual((result.returncode, result.stdout), (0, b"".join(pieces)), key)
        self.assertEqual(run(["-d"], stdin=run([], stdin=b"foo").stdout + run([], stdin=b"bar").stdout).stdout,
                         b"foobar")
        gnu_outputs = b"".join(gnu("base64", data=p) for p in pieces)
        self.assertEqual(run(["-d", "-k", "base64"], stdin=gnu_outputs).stdout, b"".join(pieces))

    def test_under_a_key_that_holds_a_line_break_they_are_digits(self):
        for key in (CR_KEY, LF_KEY):
            for data in (b"\0\0\0\0\0\0", bytes(range(256)), b"\xff" * 9):
                encoded = run(["-k", key], stdin=data).stdout
                self.assertEqual(encoded, reference_encoding(key, data))
                self.assertEqual(run(["-d", "-k", key], stdin=encoded).stdout, data, repr(key))
                self.assertEqual(run(["-d", "-k", key], stdin=b"\xef\xbb\xbf" + encoded).stdout, data)


class Wrapping(Temp):
    """-w COLS breaks the text into lines as GNU base64 -w COLS does."""

    def setUp(self):
        super().setUp()
        if not shutil.which("base64"):
            self.skipTest("GNU base64 not found")

    def test_byte_for_byte_what_base64_writes(self):
        rng = random.Random(24)
        for size in (0, 1, 2, 3, 56, 57, 58, 1000, ENCODE_BLOCK + 7):
            data = rng.randbytes(size)
            path = self.file("in", data)
            for cols in ("1", "2", "3", "4", "5", "63", "64", "76", "77", "1000", "99999999999999"):
                expected = gnu("base64", "-w", cols, data=data)
                for args in (["-k", "base64", "-w", cols, path], ["-k", "base64", f"--wrap={cols}"],
                             ["-k", "base64", f"-w{cols}"]):
                    result = run(args, stdin=data)
                    self.assertEqual((result.returncode, result.stderr), (0, b""), args)
                    self.assertTrue(result.stdout == expected, f"{args}, {size} bytes")
            self.assertEqual(run(["-k", "base64", "-w", "76"], stdin=data).stdout, gnu("base64", data=data))
            w0 = gnu("base64", "-w0", data=data)
            self.assertEqual(run(["-k", "base64", "-w", "0"], stdin=data).stdout, w0 + b"\n" if data else b"")
            self.assertEqual(run(["-k", "base64"], stdin=data).stdout, w0 + b"\n" if data else b"")

    def test_across_tiny_blocks(self):
        data = random.Random(25).randbytes(500)
        for cols in ("1", "4", "7", "76"):
            expected = gnu("base64", "-w", cols, data=data)
            for block in (1, 2, 3, 4, 10):
                self.assertEqual(run(["-k", "base64", "-w", cols], stdin=data, block=block).stdout,
                                 expected, f"{cols} {block}")

    def test_counts_characters_not_bytes(self):
        data = random.Random(26).randbytes(100)
        for key in (LATIN1_KEY, MIXED_KEY):
            for cols in (1, 5, 76):
                result = run(["-k", key, "-w", str(cols)], stdin=data)
                self.assertEqual(result.stdout, reference_encoding(key, data, wrap=cols))
                self.assertEqual(run(["-d", "-k", key], stdin=result.stdout).stdout, data)

    def test_decoding_takes_wrap_as_gnu_does(self):
        # -w changes only what encoding writes.
        self.assertEqual(run(["-d", "-w", "5", "-k", "base64"], stdin=b"Zm9v\nYmFy\n").stdout, b"foobar")


class IgnoreGarbage(unittest.TestCase):
    """-i skips every character that is not in the key, as GNU base64 -d -i does."""

    GARBAGE = [b"!", b" ", b"\t", b"*", b"\x00", b"\xc3\xa9", b"\xe2\x82\xac", b"\xff", b"\x80", b"\r\n"]

    def test_like_base64_on_text_with_garbage(self):
        if not shutil.which("base64"):
            self.skipTest("GNU base64 not found")
        rng = random.Random(27)
        for size in (1, 2, 3, 10, 100, 5000):
            data = rng.randbytes(size)
            clean = gnu("base64", data=data)
            dirty = bytearray()
            for c in clean:
                while rng.randrange(4) == 0:
                    dirty += rng.choice(self.GARBAGE)
                dirty.append(c)
            dirty = bytes(dirty)
            expected = subprocess.run(["base64", "-d", "-i"], input=dirty, stdout=subprocess.PIPE,
                                      check=True).stdout
            self.assertEqual(expected, data)
            for long_name in ("-i", "--ignore-garbage", "--ig"):
                for block in (None, 3):
                    result = run(["-d", long_name, "-k", "base64"], stdin=dirty, block=block)
                    self.assertEqual((result.returncode, result.stdout), (0, data), f"{size} {block}")

    def test_table(self):
        cases = [
            # (key, text, bytes)
            (RFC_KEY, b"Z m 9 v", b"foo"),
            (RFC_KEY, b"\xef\xbb\xbfZm9v!", b"foo"),
            (RFC_KEY, "Zm€9v".encode(), b"foo"),
            (DEFAULT_KEY, b"o!m9z", run([], stdin=b"abc").stdout[:4] and b"abc"),
            (LATIN1_KEY, reference_encoding(LATIN1_KEY, b"xyz").replace("\u00a1".encode(), "\u00a1!".encode()), b"xyz"),
            # Under a key that holds CR, CR is a digit, not garbage.
            (CR_KEY, b"\r\r\r\r", b"\0\0\0"),
        ]
        for key, text, expected in cases:
            with self.subTest(text=text):
                result = run(["-d", "-i", "-k", key], stdin=text)
                self.assertEqual((result.returncode, result.stdout), (0, expected))
                self.assertEqual(oracle_decoding(key, text, ignore_garbage=True), expected)


class Strict(unittest.TestCase):
    """--strict accepts only what encoding writes: at the first character that differs it writes
    what came before and says where, counting every character of the input from 1."""

    FOREIGN, PAD, MISSING, BITS, LONE = ("character not in the key", "pad in the middle", "missing pad at the end",
                                         "non-zero bits in the last digit", "lone character at the end")
    CASES = [
        # (text, extra arguments, bytes written, the first faulty character (counted from 1, line
        # breaks and a byte-order mark included) and its cause, or None): the bytes are those of
        # every group before the faulty one.
        (b"Zm9vYmFy", [], b"foobar", None),
        (b"Zm9vYmFy\n", [], b"foobar", None),
        (b"Zm9v\r\nYmFy\r\n\n", [], b"foobar", None),
        (b"\xef\xbb\xbfZm9vYQ==\n", [], b"fooa", None),
        (b"", [], b"", None),
        (b"Zm9v!mFy", [], b"foo", (5, FOREIGN)),
        (b"Zm9vY!Fy", [], b"foo", (6, FOREIGN)),
        (b"Zm9vYm!y", [], b"foo", (7, FOREIGN)),
        (b"Zm9vYmF!", [], b"foo", (8, FOREIGN)),
        (b"Zm9v YmFy", [], b"foo", (5, FOREIGN)),
        (b" Zm9v", [], b"", (1, FOREIGN)),
        (b"=Zm9", [], b"", (1, PAD)),
        (b"Zm\n9\nv!", [], b"foo", (7, FOREIGN)),
        (b"\xef\xbb\xbfZm9v!", [], b"foo", (6, FOREIGN)),
        ("Zm9v€Fy".encode(), [], b"foo", (5, FOREIGN)),
        (b"Zm9v\xffmFy", [], b"foo", (5, FOREIGN)),
        (b"YR==", [], b"", (2, BITS)),
        (b"YWJ=", [], b"", (3, BITS)),
        (b"Zm8", [], b"", (4, MISSING)),
        (b"Zm8\n", [], b"", (4, MISSING)),
        (b"Zm9vYmFyYmF6YmF6Zg", [], b"foobarbazbaz", (19, MISSING)),
        (b"Zm9vY", [], b"foo", (5, LONE)),
        (b"Zm9vY\n", [], b"foo", (5, LONE)),
        # Concatenated encodings: the padded group's bytes, then its first pad is the fault.
        (b"Zm8=\nYmFy\n", [], b"fo", (4, PAD)),
        (b"YQ==YWJj", [], b"a", (3, PAD)),
        (b"Zm9vYQ==YWJj", [], b"fooa", (7, PAD)),
        (b"Zm9v!YmFy", ["-i"], b"foobar", None),
        (b"Zm9v!YmE", ["-i"], b"foo", (9, MISSING)),
        (b"Zm9v!YmF=", ["-i"], b"foo", (8, BITS)),
    ]

    def test_table(self):
        for text, extra, expected, fault in self.CASES:
            with self.subTest(text=text, extra=extra):
                stderr = b"" if fault is None else f"tivrel: invalid input at character {fault[0]}: {fault[1]}\n".encode()
                for block in (None, 1, 3):
                    result = run(["-d", "--strict", "-k", "base64", *extra], stdin=text, block=block)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (0 if fault is None else 1, expected, stderr))
                oracle = oracle_reading(RFC_KEY, text, "--strict", *extra)
                self.assertEqual((oracle.returncode, oracle.stdout, oracle.stderr),
                                 (0 if fault is None else 1, expected, stderr))

    def test_every_text_encoding_writes_passes(self):
        rng = random.Random(28)
        for size in (1, 2, 3, 1000, ENCODE_BLOCK + 2):
            data = rng.randbytes(size)
            for key_args in ([], ["-k", "base64"], ["-k", LATIN1_KEY], ["-k", CR_KEY]):
                text = run(key_args, stdin=data).stdout
                result = run(["-d", "--strict", *key_args], stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, b""), key_args)
                self.assertTrue(result.stdout == data, f"{key_args} {size}")
            wrapped = gnu("base64", data=data) if shutil.which("base64") else None
            if wrapped:
                result = run(["-d", "--strict", "-k", "base64"], stdin=wrapped)
                self.assertEqual((result.returncode, result.stdout == data), (0, True))

    def test_far_into_a_long_text(self):
        rng = random.Random(29)
        data = rng.randbytes(2 * DECODE_BLOCK)
        text = bytearray(gnu("base64", data=data))
        # Character 2,000,003 of the input, line breaks counted.
        at = 2_000_002
        text[at] = ord("*")
        kept = sum(1 for c in text[:at] if c != ord("\n"))
        expected = data[:kept // 4 * 3]
        for block in (None, 4093):
            result = run(["-d", "--strict", "-k", "base64"], stdin=bytes(text), block=block)
            self.assertEqual((result.returncode, result.stderr),
                             (1, f"tivrel: invalid input at character {at + 1}: character not in the key\n".encode()))
            self.assertTrue(result.stdout == expected, block)


class ReadingRules(unittest.TestCase):
    """-d reads malformed text as the literal oracle does."""

    # Under the RFC key: (what, text, bytes).
    CASES = [
        ("one final LF is ignored", b"Zm9v\n", b"foo"),
        ("one final CR LF is ignored", b"Zm9v\r\n", b"foo"),
        ("every line break is skipped", b"Zm8\n\n", b"fo"),
        ("a lone CR at the end is skipped", b"Zm8\r", b"fo"),
        ("an LF before the end is skipped", b"Zm\n9v", b"foo"),
        ("CR LF line ends are skipped", b"Zm9v\r\nYmFy\r\n", b"foobar"),
        ("a byte-order mark at the start is skipped", b"\xef\xbb\xbfZm9v", b"foo"),
        ("a byte-order mark elsewhere is a foreign character", b"Zm9v\xef\xbb\xbfQQQ", b"foo\x01\x04\x10"),
        ("a space takes a slot", b" Zm9v", b"\x01\x99\xbd"),
        ("a tail of one is ignored", b"Zm9vY\n", b"foo"),
        ("a pad in the third slot ends the group", b"YQ=F", b"a"),
        ("pads in the first slots are zero bits", b"==jj", b"\x00\x08\xe3"),
        ("concatenated encodings", b"YQ==YWJj\n", b"aabc"),
        ("a character beyond U+00FF is one foreign character", "€QQQ".encode(), b"\x01\x04\x10"),
        ("a byte that is not UTF-8 is one foreign character", b"\xffQQQ", b"\x01\x04\x10"),
        ("an empty input", b"", b""),
        ("a lone line break", b"\n", b""),
        ("a lone byte-order mark", b"\xef\xbb\xbf", b""),
        ("a cut byte-order mark is one foreign character", b"\xef\xbbQQ", b"\x01\x04"),
    ]

    def test_table(self):
        for what, text, expected in self.CASES:
            with self.subTest(what):
                result = run(["-d", "-k", RFC_KEY], stdin=text)
                self.assertEqual((result.returncode, result.stdout), (0, expected))
                self.assertEqual(expected, oracle_decoding(RFC_KEY, text))

    def test_random_malformed_text_like_the_oracle(self):
        rng = random.Random(5)
        for key in (DEFAULT_KEY, LATIN1_KEY, MIXED_KEY, CR_KEY, LF_KEY):
            pieces = [c.encode() for c in key[:3] + key[62:]] + [
                b"\n", b"\r", b"\r\n", b" ", "é".encode(), "€".encode(), "😀".encode(),
                b"\xff", b"\x80", b"\xc3", b"\xe2\x82", b"\xef\xbb\xbf"]
            for _ in range(40):
                text = b"".join(rng.choice(pieces) for _ in range(rng.randrange(40)))
                if rng.randrange(3) == 0:
                    text = b"\xef\xbb\xbf" + text
                for ignore in ([], ["-i"]):
                    expected = oracle_decoding(key, text, ignore_garbage=bool(ignore))
                    for block in (None, rng.randrange(1, 12)):
                        result = run(["-d", "-k", key, *ignore], stdin=text, block=block)
                        self.assertEqual((result.returncode, result.stdout), (0, expected),
                                         f"{text!r} {ignore} {block}")


class Keys(Temp):
    """A key given in UTF-8 on the command line or in a file."""

    def test_named_keys(self):
        for name, key in (("base64", RFC_KEY), ("base64url", RFC_KEY[:62] + "-_=")):
            data = bytes(range(256))
            expected = reference_encoding(key, data)
            for args in (["-k", name], [f"--key={name}"], [f"-k{name}"]):
                self.assertEqual(run(args, stdin=data).stdout, expected, args)
                self.assertEqual(run(["-d", *args], stdin=expected).stdout, data, args)
        self.assertEqual(run(["-k", "base64url"], stdin=b"\xfb\xff").stdout, b"-_8=\n")
        self.assertIn("base64url", run(["--help"]).stdout.decode())

    def test_key_file_loses_one_final_line_break(self):
        expected = reference_encoding(LATIN1_KEY, b"key file")
        for ending in (b"", b"\n", b"\r\n"):
            path = self.file("key", LATIN1_KEY.encode() + ending)
            result = run([f"--key-file={path}"], stdin=b"key file")
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, expected, b""))
            result = run(["-d", "--key-file", path], stdin=expected)
            self.assertEqual(result.stdout, b"key file")

    def test_a_key_that_uses_cr(self):
        # CR as the digit 0 and as the key's last character: a final CR LF is then a digit and a
        # line break. A key file's final CR LF is always a line break, so a key that ends in CR
        # is stored without one.
        for key, ending in (("\r" + RFC_KEY[1:], b"\n"), ("\r" + RFC_KEY[1:], b"\r\n"),
                            (RFC_KEY[:64] + "\r", b"")):
            path = self.file("crkey", key.encode() + ending)
            for source in (b"\0\0\0", b"A\0\0", b"\0", b"\xff\xff\xff"):
                encoded = run(["--key-file", path], stdin=source)
                self.assertEqual((encoded.returncode, encoded.stdout),
                                 (0, reference_encoding(key, source)), f"{key!r} {source!r}")
                decoded = run(["-d", "--key-file", path], stdin=encoded.stdout)
                self.assertEqual(decoded.stdout, source, f"{key!r} {source!r}")

    def test_the_last_key_option_counts(self):
        path = self.file("key", RFC_KEY.encode())
        self.assertEqual(run(["-k", LATIN1_KEY, "--key-file", path], stdin=b"a").stdout, b"YQ==\n")
        self.assertEqual(run(["--key-file", path, "-k", DEFAULT_KEY], stdin=b"a").stdout, b"og..\n")


class Errors(Temp):
    """Every error: its one line on standard error, exit status 1, and nothing on standard output
    that was not already written."""

    def cases(self):
        self.file("key64", RFC_KEY[:64].encode())
        directory = self.dir
        return [
            # (what, arguments, standard input, standard error)
            ("unknown long option", ["--x"], b"", "tivrel: unrecognized option '--x'\n" + TRY),
            ("unknown short option", ["-x"], b"", "tivrel: invalid option -- 'x'\n" + TRY),
            ("-k without its argument", ["-k"], b"",
             "tivrel: option requires an argument -- 'k'\n" + TRY),
            ("--key without its argument", ["--key"], b"",
             "tivrel: option '--key' requires an argument\n" + TRY),
            ("--key-file without its argument", ["--key-file"], b"",
             "tivrel: option '--key-file' requires an argument\n" + TRY),
            ("an ambiguous abbreviation", ["--ke=x"], b"",
             "tivrel: option '--ke=x' is ambiguous; possibilities: '--key' '--key-file' '--kernel'\n" + TRY),
            ("--decode with an argument", ["--decode=x"], b"",
             "tivrel: option '--decode' doesn't allow an argument\n" + TRY),
            ("a second operand", ["a", "b"], b"", "tivrel: extra operand 'b'\n" + TRY),
            ("a key too short", ["-k", RFC_KEY[:64]], b"x", KEY_RULE + " The key has 64 characters; it needs 65.\n"),
            ("a key of one character", ["-k", ","], b"x", KEY_RULE + " The key has 1 character; it needs 65.\n"),
            # A short argument of letters and digits is meant for a name.
            ("a name that is no key's", ["-k", "base32"], b"x",
             "tivrel: unknown key name 'base32' (key names: base64, base64url)\n"),
            ("a name in capitals", ["-k", "BASE64"], b"x",
             "tivrel: unknown key name 'BASE64' (key names: base64, base64url)\n"),
            ("a name after -k=", ["-k=base64"], b"x",
             "tivrel: unknown key name '=base64' (key names: base64, base64url; write -k base64 or --key=base64)\n"),
            ("a key too long", ["-k", RFC_KEY + "!"], b"x", KEY_RULE + " The key has 66 characters; it needs 65.\n"),
            ("a key too long in characters, not bytes", ["-k", LATIN1_KEY + "é"], b"x",
             KEY_RULE + " The key has 66 characters; it needs 65.\n"),
            ("a key with a character twice", ["-k", RFC_KEY[:64] + "A"], b"x",
             KEY_RULE + " Its 65th character, 'A', repeats the 1st.\n"),
            ("a key with CR twice", ["-k", RFC_KEY[:63] + "\r\r"], b"x",
             KEY_RULE + " Its 65th character, U+000D, repeats the 64th.\n"),
            ("a key with a character beyond U+00FF", ["-d", "-k", RFC_KEY[:64] + "€"], b"x",
             KEY_RULE + " Its 65th character, '€' (U+20AC), is beyond U+00FF and has no byte of its own.\n"),
            ("a key that is not UTF-8", ["-k", os.fsdecode(RFC_KEY[:64].encode() + b"\xe9")], b"x",
             KEY_RULE + " Its 65th character begins with the byte 0xE9, which is not UTF-8.\n"),
            ("a key file of the key's own bytes", ["--key-file", self.file("latin1", LATIN1_KEY.encode("latin-1"))], b"x",
             f"tivrel: {self.dir}/latin1: {KEY_SENTENCE} Its 1st character begins with the byte 0xA0, which is not "
             "UTF-8. With --byte-text it is read one byte per character, and is a key.\n"),
            ("a key file with a bad key", ["--key-file", os.path.join(self.dir, "key64")], b"x",
             f"tivrel: {self.dir}/key64: {KEY_SENTENCE} The key has 64 characters; it needs 65.\n"),
            ("a key file with two line breaks",
             ["--key-file", self.file("key2", RFC_KEY.encode() + b"\n\n")], b"x",
             f"tivrel: {self.dir}/key2: {KEY_SENTENCE} The key has 66 characters; it needs 65.\n"),
            ("a key file of 64 characters and CR LF",
             ["--key-file", self.file("key64crlf", RFC_KEY[:64].encode() + b"\r\n")], b"x",
             f"tivrel: {self.dir}/key64crlf: {KEY_SENTENCE} The key has 64 characters; it needs 65.\n"),
            ("a key file named with a control character",
             ["--key-file", self.file("k\x1bey", RFC_KEY[:64].encode())], b"x",
             f"tivrel: '{self.dir}/k'$'\\033''ey': {KEY_SENTENCE} The key has 64 characters; it needs 65.\n"),
            ("a bad key on standard input", ["--key-file=-"], RFC_KEY[:64].encode(),
             f"tivrel: standard input: {KEY_SENTENCE} The key has 64 characters; it needs 65.\n"),
            ("a missing key file", ["--key-file=/nonexistent/key"], b"x",
             "tivrel: /nonexistent/key: No such file or directory\n"),
            ("a key file that is a directory", ["--key-file", directory], b"x",
             f"tivrel: {directory}: Is a directory\n"),
            ("a missing input", ["/nonexistent/input"], b"",
             "tivrel: /nonexistent/input: No such file or directory\n"),
            ("an input that is a directory", [directory], b"",
             f"tivrel: {directory}: Is a directory\n"),
            ("decoding an input that is a directory", ["-d", directory], b"",
             f"tivrel: {directory}: Is a directory\n"),
            ("the block size is no option", ["--block-size=1073741824"], b"",
             "tivrel: unrecognized option '--block-size=1073741824'\n" + TRY),
            ("nor an abbreviation, which is --byte-text's", ["--b=1073741824"], b"",
             "tivrel: option '--byte-text' doesn't allow an argument\n" + TRY),
            ("a wrap size that is no number", ["-w", "x"], b"",
             "tivrel: invalid wrap size: 'x'\n" + TRY),
            ("a negative wrap size", ["--wrap=-1"], b"",
             "tivrel: invalid wrap size: '-1'\n" + TRY),
            ("a wrap size too large", ["--wrap=99999999999999999999999"], b"",
             "tivrel: invalid wrap size: '99999999999999999999999'\n" + TRY),
            ("-w without its argument", ["-w"], b"",
             "tivrel: option requires an argument -- 'w'\n" + TRY),
            ("wrapping under a key that holds CR", ["-w", "4", "-k", CR_KEY], b"a",
             "tivrel: cannot wrap lines under a key that holds a line break (LF or CR)\n"),
            ("wrapping under a key that holds LF", ["-w", "4", "-k", LF_KEY], b"a",
             "tivrel: cannot wrap lines under a key that holds a line break (LF or CR)\n"),
            # Names and arguments are quoted as GNU quotes them, so that none drives the terminal.
            ("a file name with control characters", ["\x1b[2J\x1b[31mEVIL"], b"",
             "tivrel: ''$'\\033''[2J'$'\\033''[31mEVIL': No such file or directory\n"),
            ("a file name with a space and a quote", ["/nonexistent/it's here"], b"",
             "tivrel: '/nonexistent/it'\\''s here': No such file or directory\n"),
            ("a file name in UTF-8", ["/nonexistent/é"], b"",
             "tivrel: '/nonexistent/é': No such file or directory\n"),
            ("an extra operand with a control character", ["a", "\x1b[2J"], b"",
             "tivrel: extra operand '\\033[2J'\n" + TRY),
            ("an unknown option with a control character", ["--\x1b[2J"], b"",
             "tivrel: unrecognized option '--\\033[2J'\n" + TRY),
            ("an unknown short option that is a control character", ["-\a"], b"",
             "tivrel: invalid option -- '\\a'\n" + TRY),
            ("a kernel name with a control character", ["--kernel=\x1b"], b"", None),
        ]

    def test_table(self):
        for what, args, stdin, stderr in self.cases():
            with self.subTest(what):
                result = run(args, stdin=stdin)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                if stderr is None:
                    self.assertNotIn(b"\x1b", result.stderr)
                    self.assertIn(b"'\\033'", result.stderr)
                else:
                    self.assertEqual(result.stderr.decode(), stderr)

    def test_standard_input_that_is_a_directory(self):
        directory = os.open(self.dir, os.O_RDONLY)
        try:
            result = run([], stdin=None, stdin_fd=directory)
        finally:
            os.close(directory)
        self.assertEqual((result.returncode, result.stderr),
                         (1, b"tivrel: standard input: Is a directory\n"))

    def test_output_appended_to_the_input(self):
        path = self.file("in", b"foobar")
        for args, name in (([path], path), (["-d", path], path), ([], "standard input")):
            with self.subTest(args=args), open(path, "ab") as same, open(path, "rb") as source:
                # Should the check fail, the output feeds the input and grows without end.
                result = run(args, stdin_fd=source, stdout=same, max_file_size=1 << 20)
            self.assertEqual((result.returncode, result.stderr.decode()),
                             (1, f"tivrel: {name}: input file is output file\n"))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"foobar")

    def test_closed_standard_output(self):
        path = self.file("in", b"foobar")
        result = subprocess.run([TIVREL, path], stderr=subprocess.PIPE, pass_fds=(),
                                preexec_fn=lambda: os.close(1), timeout=60)
        self.assertEqual((result.returncode, result.stderr),
                         (1, b"tivrel: standard output: Bad file descriptor\n"))

    def test_full_disk(self):
        for args in ([], ["-d"], ["--help"], ["--version"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = run(args, stdin=b"Zm9vYmFy", stdout=full)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, b"tivrel: standard output: No space left on device\n"))

    def test_closed_pipe_ends_silently_by_sigpipe(self):
        for args in ([], ["-d"]):
            with self.subTest(args=args):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    result = run(args, stdin=bytes(3 << 20), stdout=write_end)
                finally:
                    os.close(write_end)
                self.assertEqual((result.returncode, result.stderr), (-signal.SIGPIPE, b""))

    def test_pipeline_with_head_ends_by_sigpipe(self):
        path = self.file("big", bytes(8 << 20))
        result = subprocess.run(["bash", "-c", 'set -o pipefail; "$0" "$1" | head -c1 >/dev/null',
                                 TIVREL, path], stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((result.returncode, result.stderr), (128 + signal.SIGPIPE, b""))

    def test_closed_pipe_with_sigpipe_ignored(self):
        # Where the parent ignores SIGPIPE, the write error is reported like any other.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = subprocess.run([TIVREL], input=bytes(3 << 20), stdout=write_end,
                                    stderr=subprocess.PIPE, restore_signals=False, timeout=60,
                                    preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        finally:
            os.close(write_end)
        self.assertEqual((result.returncode, result.stderr),
                         (1, b"tivrel: standard output: Broken pipe\n"))

    def test_memory_exhausted(self):
        if SANITIZED:
            self.skipTest("a sanitized build cannot run in a few megabytes of address space")
        # Too little address space for the tool's buffers: one line, status 1, no abort. Each
        # limit is tried on both ways; at least one must be low enough to fail and high enough
        # for the program to start.
        seen = 0
        for limit in (6_000_000, 7_000_000, 8_000_000, 10_000_000):
            for args in ([], ["-d"]):
                result = run(args, stdin=b"abc", memory=limit)
                if result.returncode == 0:
                    continue
                if result.stderr == b"tivrel: memory exhausted\n":
                    seen += 1
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                else:
                    # Below what the dynamic loader needs, the program never starts.
                    self.assertNotIn(b"terminate", result.stderr)
                    self.assertGreater(result.returncode, 0)
        self.assertGreater(seen, 0)

    def test_empty_input_writes_nothing(self):
        for args in ([], ["-k", "base64"], ["-w", "76"], ["-d"], ["-d", "--strict"], ["-k", LATIN1_KEY]):
            result = run(args, stdin=b"")
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""), args)


class TextForms(Temp):
    """UTF-8 text and byte text (--byte-text), keys whose bytes reach into the controls, and the
    hints for the slips that users make first."""

    # Every byte 0x00-0x09 and neither LF nor CR: the lowest byte outside the key is LF.
    K10 = bytes(range(10)) + b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/="
    # A key with a character from U+0080 on.
    E_KEY = "ABCDE\u00e9GHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="

    def test_a_key_of_the_controls_reads_foreign_characters_as_characters(self):
        k10 = self.file("k10", self.K10)
        cases = [
            # (arguments, input, bytes, exit status, standard error)
            (["-d"], "AAAA\u20acAAA".encode(), bytes.fromhex("28a28a00a28a"), 0, b""),
            (["-d"], b"AAAA\xffAAA", bytes.fromhex("28a28a00a28a"), 0, b""),
            (["-d", "-i"], "AAAA\u20acAAAA".encode(), bytes.fromhex("28a28a28a28a"), 0, b""),
            (["-d", "--strict"], b"AAAA\xffAAAA", bytes.fromhex("28a28a"), 1,
             b"tivrel: invalid input at character 5: character not in the key\n"),
            (["-d", "--strict"], "AAAA\u20acAAAA".encode(), bytes.fromhex("28a28a"), 1,
             b"tivrel: invalid input at character 5: character not in the key\n"),
        ]
        for args, text, expected, status, stderr in cases:
            with self.subTest(args=args, text=text):
                for block in (None, 1, 5):
                    result = run([*args, "--key-file", k10], stdin=text, block=block)
                    self.assertEqual((result.returncode, result.stdout, result.stderr), (status, expected, stderr))
                options = [a for a in args if a != "-d"]
                oracle = oracle_reading(self.K10.decode("latin-1"), text, *options)
                self.assertEqual((oracle.returncode, oracle.stdout), (status, expected))

    def test_byte_text_in_and_out_and_the_key_file(self):
        data = b"\x14\x51\x45hello"
        utf8 = run(["-k", self.E_KEY], stdin=data).stdout
        self.assertEqual(utf8, "\u00e9\u00e9\u00e9\u00e9aGVsbG8=\n".encode())
        raw = run(["-k", self.E_KEY, "--byte-text"], stdin=data).stdout
        self.assertEqual(raw, b"\xe9\xe9\xe9\xe9aGVsbG8=\n")
        self.assertEqual(run(["-d", "-k", self.E_KEY], stdin=utf8).stdout, data)
        self.assertEqual(run(["-d", "-k", self.E_KEY, "--byte-text"], stdin=raw).stdout, data)
        key_file = self.file("latin1.key", self.E_KEY.encode("latin-1") + b"\n")
        self.assertEqual(run(["--key-file", key_file, "--byte-text"], stdin=data).stdout, raw)
        self.assertEqual(run(["-d", "--strict", "--key-file", key_file, "--byte-text"], stdin=raw).stdout, data)
        # The same text read in the other form is other bytes; the tool says what reads it.
        wrong = run(["-d", "-k", self.E_KEY], stdin=raw)
        self.assertEqual((wrong.returncode, wrong.stderr),
                         (0, b"tivrel: the text is not UTF-8, but its bytes are characters of the key: "
                             b"--byte-text reads it\n"))
        self.assertNotEqual(wrong.stdout, data)
        from_file = run(["-d", "-k", self.E_KEY, self.file("raw.txt", raw)])
        self.assertEqual(from_file.stderr, wrong.stderr)
        self.assertEqual(run(["-d", "-k", self.E_KEY], stdin=b"\xffZm9v").stderr, b"")

    def test_rfc_text_under_the_built_in_key_gets_a_hint(self):
        hint = (b"tivrel: the text ends in '=', a pad of RFC 4648 text, which the built-in key does not "
                b"hold; -k base64 reads such text\n")
        for text in (b"Zm9vYg==\n", b"Zm9vYg=\r\n", b"Zm9vYg==", (b"Zm9v" * 100000) + b"YQ==\n"):
            with self.subTest(text=text[-10:]):
                result = run(["-d"], stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, hint))
                result = run(["-d", self.file("rfc.txt", text)], env_extra={"TIVREL_TEST_THREADS": "4"})
                self.assertEqual((result.returncode, result.stderr), (0, hint))
                self.assertEqual(run(["-d", "-k", "base64"], stdin=text).stderr, b"")
        self.assertEqual(run(["-d"], stdin=b"Zm9vYg..\n").stderr, b"")


class HelpAndVersion(unittest.TestCase):
    def test_help_tells_the_rules_of_the_text(self):
        for option in ("-h", "--help", "--he"):
            result = run([option])
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            help_text = result.stdout.decode()
            self.assertTrue(help_text.startswith("Usage: tivrel [OPTION]... [FILE]\n"))
            for phrase in ("--decode", "--key=KEY", "--key-file=FILE", "--version",
                           "it ignores one final line break (LF or CR LF; only the LF when the key uses\nCR)",
                           DEFAULT_KEY, "base64url", "--recover-key", "--plain=PLAIN"):
                self.assertIn(phrase, help_text)

    def test_version(self):
        result = run(["--version"])
        self.assertEqual(result.returncode, 0)
        # GNU's form: name and version, the copyright, the licence and the absence of warranty.
        lines = result.stdout.decode().split("\n")
        self.assertEqual(len(lines), 6, lines)
        self.assertRegex(lines[0], r"^tivrel \(Tivrel\) \d+\.\d+\.\d+$")
        self.assertEqual(lines[1:], ["Copyright (C) 2026 the Tivrel developers.",
                                     "License MIT: the MIT License <https://spdx.org/licenses/MIT.html>.",
                                     "This is free software: you are free to change and redistribute it.",
                                     "There is NO WARRANTY, to the extent permitted by law.", ""])
        self.assertEqual(result.stderr, b"")


LICENCE = "/usr/share/common-licenses/GPL-3"


@unittest.skipUnless(os.path.isfile(LICENCE), "this machine holds no " + LICENCE)
class RecoverKey(Temp):
    """--recover-key prints a key that --key-file reads and a report on standard error: a named key
    found, the key of a known plain text, a key solved from the encoded text alone."""

    def setUp(self):
        super().setUp()
        with open(LICENCE, "rb") as f:
            self.prose = f.read()

    def recover(self, *args, stdin=b""):
        result = run(["--recover-key", *args], stdin=stdin)
        return result.returncode, result.stdout, result.stderr.decode()

    def check_key_reads(self, key_line, text, plain):
        """The printed key, as a file, decodes text to plain."""
        key_file = self.file("found.key", key_line)
        decoded = run(["-d", f"--key-file={key_file}", self.file("text", text)])
        self.assertEqual((decoded.returncode, decoded.stderr), (0, b""))
        self.assertEqual(decoded.stdout, plain)

    def test_named_key_of_what_gnu_base64_writes(self):
        text = gnu("base64", data=self.prose)
        code, out, err = self.recover(stdin=text)
        self.assertEqual((code, out), (0, RFC_KEY.encode() + b"\n"))
        self.assertIn("tivrel: key found by a named key: base64\n", err)
        self.assertIn("(sure)", err)
        unused = sum(1 for c in RFC_KEY if c.encode() not in text)
        self.assertIn(f"{65 - unused} digits known, {unused} filled, 0 uncertain", err)
        self.assertIn("the filled digits; they are the named key's\n", err)
        self.check_key_reads(out, text, self.prose)
        code, out, err = self.recover(stdin=reference_encoding(DEFAULT_KEY, self.prose))
        self.assertEqual((code, out), (0, DEFAULT_KEY.encode() + b"\n"))
        self.assertIn("by a named key: the built-in key\n", err)

    def test_known_plain_text_fills_the_digits_it_never_uses(self):
        # Bytes that use few digits, under a key beyond ASCII as well.
        for key in (MIXED_KEY, LATIN1_KEY):
            plain = b"hello, hello world"
            text = reference_encoding(key, plain)
            used = set(text.decode("utf-8")[:-1])
            code, out, err = self.recover(f"--plain={self.file('plain', plain)}", self.file("encoded", text))
            self.assertEqual(code, 0, err)
            found = out.decode("utf-8")
            self.assertTrue(found.endswith("\n"))
            found = found[:-1]
            self.assertEqual(len(found), 65)
            self.assertEqual(len(set(found)), 65)
            for digit, (c, true) in enumerate(zip(found, key)):
                if true in used:
                    self.assertEqual(c, true, digit)
                else:
                    self.assertNotIn(c, used, digit)
            filled = 65 - len(used)
            self.assertIn("tivrel: key found by the known plain text\n", err)
            self.assertIn(f"tivrel: {len(used)} digits known, {filled} filled, 0 uncertain", err)
            self.check_key_reads(out, text, plain)

    def test_byte_text_gives_a_byte_key(self):
        # Text of one byte a character, as the library writes it: the key comes out in the same
        # form, and --key-file reads it under --byte-text.
        plain = b"byte text under a key beyond ASCII, " * 8
        text = reference_encoding(LATIN1_KEY, plain).decode("utf-8").encode("latin-1")
        code, out, err = self.recover("--byte-text", f"--plain={self.file('plain', plain)}",
                                      self.file("encoded", text))
        self.assertEqual(code, 0, err)
        self.assertEqual(len(out), 66)
        self.assertEqual(out[-1:], b"\n")
        for digit, (c, true) in enumerate(zip(out[:-1], LATIN1_KEY.encode("latin-1"))):
            if bytes([true]) in text:
                self.assertEqual(c, true, digit)
        key_file = self.file("found.key", out)
        decoded = run(["-d", "--byte-text", f"--key-file={key_file}", self.file("text", text)])
        self.assertEqual((decoded.returncode, decoded.stdout, decoded.stderr), (0, plain, b""))

    def test_known_plain_text_that_disagrees(self):
        plain = self.prose[:300]
        text = bytearray(reference_encoding(RFC_KEY, plain))
        # The character at 120 takes that of 7, which stands for another value.
        values = [RFC_KEY.index(chr(c)) for c in text[:-1]]
        self.assertNotEqual(values[7], values[120])
        text[120] = text[7]
        code, out, err = self.recover(f"--plain={self.file('plain', plain)}", self.file("encoded", bytes(text)))
        self.assertEqual((code, out, err),
                         (1, b"", "tivrel: the plain text and the encoded text disagree at character 121\n"))
        # A plain text longer than the encoded one disagrees where the encoded text ends.
        code, out, err = self.recover(f"--plain={self.file('longer', plain + b'x')}",
                                      self.file("encoded", reference_encoding(RFC_KEY, plain)))
        self.assertEqual((code, out), (1, b""))
        self.assertRegex(err, r"^tivrel: the plain text and the encoded text disagree at character \d+\n$")

    def test_solved_from_the_encoded_text_alone(self):
        plain = self.prose[:4096]
        key = list(RFC_KEY)
        random.Random(25).shuffle(key)
        key = "".join(key)
        text = reference_encoding(key, plain)
        code, out, err = self.recover(self.file("encoded", text))
        self.assertEqual(code, 0, err)
        self.assertIn("tivrel: key found by solving from the encoded text alone\n", err)
        self.assertRegex(err, r"confidence [01]\.\d\d \(")
        self.check_key_reads(out, text, plain)
        # A wrapped text reads as the same.
        code, wrapped_out, err = self.recover(stdin=reference_encoding(key, plain, wrap=76))
        self.assertEqual((code, wrapped_out), (0, out), err)

    def test_texts_that_tell_nothing(self):
        cases = [
            (b"", "tivrel: the encoded text is empty: it tells nothing of a key\n"),
            (b"abcd\n", "tivrel: the encoded text is shorter than two groups of four characters: "
                        "too little to tell a key\n"),
            (b"ab", "tivrel: the encoded text is shorter than two groups of four characters: "
                    "too little to tell a key\n"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                self.assertEqual(self.recover(stdin=text), (1, b"", message))
                self.assertEqual(self.recover(self.file("text", text)), (1, b"", message))
        self.assertEqual(self.recover(f"--plain={self.file('plain', b'')}", self.file("empty", b"")),
                         (1, b"", cases[0][1]))

    def test_plain_goes_with_recover_key(self):
        result = run([f"--plain={self.file('plain', b'x')}", "-d"])
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (1, b"", "tivrel: option '--plain' goes with '--recover-key'\n" + TRY))


class GenerateKey(unittest.TestCase):
    """--generate-key prints a new random key of printable ASCII, ready for -k and key files."""

    def test_keys_are_valid_printable_and_new(self):
        keys = set()
        for _ in range(50):
            result = run(["--generate-key"])
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertTrue(result.stdout.endswith(b"\n"))
            key = result.stdout[:-1].decode("ascii")
            self.assertEqual(len(key), 65)
            self.assertEqual(len(set(key)), 65, key)
            for c in key:
                self.assertTrue("!" <= c <= "~", key)
                self.assertNotIn(c, " \"'`\\", key)
            keys.add(key)
        self.assertEqual(len(keys), 50)
        # Ready for -k, and for a key file as printed.
        data = bytes(range(256))
        key = keys.pop()
        encoded = run(["-k", key], stdin=data).stdout
        self.assertEqual(encoded, reference_encoding(key, data))
        with tempfile.NamedTemporaryFile() as f:
            f.write(run(["--generate-key"]).stdout)
            f.flush()
            encoded = run([f"--key-file={f.name}"], stdin=data).stdout
            self.assertEqual(run(["-d", f"--key-file={f.name}"], stdin=encoded).stdout, data)

    def test_takes_no_operand(self):
        result = run(["--generate-key", "file"])
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (1, b"", "tivrel: extra operand 'file'\n" + TRY))


class ParallelFiles(Temp):
    """A regular file is read and coded by several threads in slices: the output is what the
    stream writes, starts where the file's offset stands, stays a prefix of the right output when
    writing fails, and memory stays bounded whatever the size."""

    def test_same_bytes_as_the_stream(self):
        rng = random.Random(41)
        data = rng.randbytes(3 * DECODE_BLOCK + 17)
        path = self.file("in", data)
        wrapped = self.file("wrapped", gnu("base64", data=data))
        foreign = bytearray(gnu("base64", data=data))
        foreign[len(foreign) // 2:len(foreign) // 2] = "é".encode()
        foreign = self.file("foreign", bytes(foreign))
        for threads in ("2", "3", "16"):
            for args, source in (([], path), (["-w", "76", "-k", "base64"], path), (["-k", LATIN1_KEY], path),
                                 (["-d", "-k", "base64"], wrapped), (["-d", "-k", "base64"], foreign),
                                 (["-d", "-i", "-k", "base64"], foreign)):
                with open(source, "rb") as f:
                    streamed = run(args, stdin=f.read()).stdout
                # Into a file: into a pipe the tool streams.
                out_path = os.path.join(self.dir, "out")
                with open(out_path, "wb") as out:
                    env_result = subprocess.run([TIVREL, *args, source], stdout=out,
                                                env={"TIVREL_TEST_THREADS": threads, "PATH": os.environ["PATH"]},
                                                timeout=120)
                self.assertEqual(env_result.returncode, 0)
                with open(out_path, "rb") as f:
                    self.assertTrue(f.read() == streamed, f"{args} {threads}")

    def test_standard_input_from_a_file_at_its_offset(self):
        data = random.Random(42).randbytes(2 * ENCODE_BLOCK + 5)
        path = self.file("in", data)
        out_path = os.path.join(self.dir, "out")
        for offset in (0, 1, 1000, ENCODE_BLOCK + 1):
            # Into a file: into a pipe the tool streams.
            with open(path, "rb") as f, open(out_path, "wb") as out:
                f.seek(offset)
                run(["-k", "base64"], stdin_fd=f, stdout=out)
            with open(out_path, "rb") as f:
                self.assertEqual(f.read(), reference_encoding(RFC_KEY, data[offset:]), offset)

    def test_a_failed_write_leaves_an_exact_prefix(self):
        data = random.Random(43).randbytes(8 << 20)
        path = self.file("in", data)
        text = self.file("text", reference_encoding(DEFAULT_KEY, data))
        for args, expected in (([path], reference_encoding(DEFAULT_KEY, data)), (["-d", text], data)):
            limit = 5_000_003
            out_path = os.path.join(self.dir, "out")
            with open(out_path, "wb") as out:
                def limited():
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                result = subprocess.run([TIVREL, *args], stdout=out, stderr=subprocess.PIPE,
                                        preexec_fn=limited, timeout=120)
            self.assertEqual((result.returncode, result.stderr),
                             (1, b"tivrel: standard output: File too large\n"), args)
            with open(out_path, "rb") as f:
                written = f.read()
            self.assertEqual(len(written), limit)
            self.assertTrue(written == expected[:limit], args)

    def test_a_reader_that_stops_gets_a_prefix(self):
        data = random.Random(44).randbytes(8 << 20)
        path = self.file("in", data)
        expected = reference_encoding(DEFAULT_KEY, data)
        with subprocess.Popen([TIVREL, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE) as p:
            head = p.stdout.read(3_000_001)
            p.stdout.close()
            p.wait(timeout=60)
            stderr = p.stderr.read()
        self.assertEqual((p.returncode, stderr), (-signal.SIGPIPE, b""))
        self.assertTrue(head == expected[:len(head)])

    def into_a_file(self, args, **options):
        """Runs tivrel with its output into a file, where it codes a file in slices (into a pipe
        it streams); returns the result and what it wrote."""
        out_path = os.path.join(self.dir, "out")
        with open(out_path, "wb") as out:
            result = run(args, stdout=out, **options)
        with open(out_path, "rb") as f:
            return result, f.read()

    def test_under_an_address_space_limit_where_the_stream_runs(self):
        if SANITIZED:
            self.skipTest("a sanitized build cannot run in a few megabytes of address space")
        # Tens of MB, under limits from what the stream needs up, with as many threads as the
        # tool takes on a large machine: the file gives what the stream gives, every time.
        data = random.Random(45).randbytes(24 << 20)
        path = self.file("in", data)
        text = self.file("text", reference_encoding(DEFAULT_KEY, data))
        threads = {"TIVREL_TEST_THREADS": "16"}
        # The stream needs a little under 10 MiB, the library's code and its text model (for
        # finding keys) mapped with it.
        for limit in (21 << 19, 16 << 20, 32 << 20):
            for args, source, expected in (([], path, text), (["-d"], text, path)):
                with open(source, "rb") as f:
                    streamed = run(args, stdin_fd=f, memory=limit)
                self.assertEqual((streamed.returncode, streamed.stderr), (0, b""), f"the stream, {args} {limit}")
                with open(expected, "rb") as f:
                    want = f.read()
                for attempt in range(3):
                    result, written = self.into_a_file([*args, source], memory=limit, env_extra=threads)
                    self.assertEqual((result.returncode, result.stderr), (0, b""), f"{args} {limit} {attempt}")
                    self.assertTrue(written == want, f"{args} {limit} {attempt}")

    def test_memory_exhausted_is_said_once(self):
        if SANITIZED:
            self.skipTest("a sanitized build cannot run in a few megabytes of address space")
        # Sixteen threads that might run out of memory at once, again and again under limits
        # around what the tool needs: the right output, or one line and status 1.
        data = random.Random(46).randbytes(8 << 20)
        path = self.file("in", data)
        text = self.file("text", reference_encoding(DEFAULT_KEY, data))
        threads = {"TIVREL_TEST_THREADS": "16"}
        for limit in (5 << 20, 6 << 20, 24 << 20, 40 << 20):
            for args, source in (([path], text), (["-d", text], path)):
                with open(source, "rb") as f:
                    want = f.read()
                for attempt in range(5):
                    result, written = self.into_a_file(args, memory=limit, env_extra=threads)
                    if result.returncode == 0:
                        self.assertEqual(result.stderr, b"")
                        self.assertTrue(written == want, f"{args} {limit} {attempt}")
                    elif result.stderr.startswith(b"tivrel:"):
                        self.assertEqual((result.returncode, result.stderr),
                                         (1, b"tivrel: memory exhausted\n"), f"{args} {limit} {attempt}")

    def test_memory_stays_bounded(self):
        if SANITIZED:
            self.skipTest("a sanitizer's shadow memory is no measure of the tool's")
        # A sparse file costs no disk: 4 GiB of zero bytes, read from the page cache's zero pages.
        path = os.path.join(self.dir, "sparse")
        with open(path, "wb") as f:
            f.truncate(4 << 30)
        # GNU time reports the tool's own peak: a child of Python would count Python's pages too.
        if not os.path.exists("/usr/bin/time"):
            self.skipTest("GNU time not found")
        # The widest text per byte (two bytes per character, a line break after each) and text
        # that decodes from every place of its groups (wrapped lines) take the most, and the most
        # threads that tests may ask for hold the most slices; into a pipe the tool streams. Some
        # hundred MiB fill every slot many times over.
        small = os.path.join(self.dir, "small")
        with open(small, "wb") as f:
            f.truncate(200 << 20)
        wrapped = self.file("wrapped", (b"A" * 76 + b"\n") * (1 << 20))
        cases = [
            # (arguments, output, threads)
            ([path], "/dev/null", None), (["-k", LATIN1_KEY, "-w", "76", path], "/dev/null", None),
            (["-k", LATIN1_KEY, "-w", "1", small], "/dev/null", "64"), (["-d", "-k", "base64", wrapped], "/dev/null", "64"),
            ([small], "a pipe", None), (["-k", LATIN1_KEY, "-w", "1", small], "a pipe", None),
            (["-d", "-k", "base64", wrapped], "a pipe", None),
        ]
        for args, output, threads in cases:
            env = {**os.environ, **({"TIVREL_TEST_THREADS": threads} if threads else {})}
            result = subprocess.run(["bash", "-c", 'set -o pipefail; /usr/bin/time -f %M "$@" | cat >/dev/null'
                                     if output == "a pipe" else '/usr/bin/time -f %M "$@" >/dev/null',
                                     "bash", TIVREL, *args], stderr=subprocess.PIPE, env=env, timeout=300)
            self.assertEqual(result.returncode, 0)
            peak_kib = int(result.stderr.decode().split()[-1])
            self.assertLess(peak_kib * 1024, 64 << 20, f"{args} into {output}, {threads} threads")


class ManPages(unittest.TestCase):
    """The manual pages render with no warning, and tivrel(1) holds every option of --help."""

    def render(self, page, width):
        env = {**os.environ, "MANWIDTH": str(width), "LC_ALL": "C.UTF-8", "MAN_KEEP_FORMATTING": ""}
        return subprocess.run(["man", "--warnings", "-l", page], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, timeout=60)

    def test_render_without_warnings(self):
        if not shutil.which("man"):
            self.skipTest("man not found")
        self.assertEqual(len(MAN_PAGES), 2)
        for page in MAN_PAGES:
            for width in (80, 100):
                result = self.render(page, width)
                self.assertEqual((result.returncode, result.stderr), (0, b""), f"{page} at {width}")
                self.assertGreater(len(result.stdout), 1000)

    def test_every_option_of_help_is_in_the_page(self):
        if not shutil.which("man"):
            self.skipTest("man not found")
        page = next(p for p in MAN_PAGES if os.path.basename(p) == "tivrel.1")
        text = self.render(page, 80).stdout.decode()
        help_text = run(["--help"]).stdout.decode()
        options = set(re.findall(r"(?m)^\s+(?:-\w, )?(--[\w-]+)", help_text))
        self.assertGreaterEqual(len(options), 9)
        for option in options:
            self.assertIn(option, text)
        self.assertIn("base64url", text)
        self.assertIn(DEFAULT_KEY, text)


class Completion(Temp):
    """The bash completion, sourced into bash and called with COMP_WORDS as bash calls it."""

    def complete(self, *words, cwd=None):
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tivrel; '
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        env = {**os.environ, "PATH": os.path.dirname(TIVREL) + os.pathsep + os.environ.get("PATH", "")}
        result = subprocess.run(["bash", "-c", script, "bash", COMPLETION, "tivrel", *words],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=cwd,
                                timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, b""), words)
        return sorted(line for line in result.stdout.decode().split("\n") if line)

    def test_options_key_names_kernels_and_files(self):
        kernels = run(["--kernel=?"]).stderr.decode().partition("runs: ")[2].split("\n")[0].split(", ")
        self.file("data.bin", b"")
        self.file("data.txt", b"")
        cases = [
            (["--k"], ["--kernel=", "--key-file=", "--key="]),
            (["--st"], ["--strict"]),
            (["--"], sorted(re.findall(r"--[\w-]+=?", "--decode --ignore-garbage --strict --wrap= --byte-text --key= "
                                       "--key-file= --generate-key --recover-key --plain= --kernel= "
                                       "--help --version"))),
            (["-k", ""], ["base64", "base64url"]),
            (["-k", "base64u"], ["base64url"]),
            (["--key=b"], ["--key=base64", "--key=base64url"]),
            # Where = breaks words, as in bash's default COMP_WORDBREAKS.
            (["--key", "=", "base64u"], ["base64url"]),
            (["--key", "="], ["base64", "base64url"]),
            (["--kernel="], sorted(f"--kernel={k}" for k in kernels)),
            (["--kernel", "pl"], ["plain"]),
            (["-d", "data."], ["data.bin", "data.txt"]),
            (["--key-file", "data.t"], ["data.txt"]),
            (["--key-file=data.b"], ["--key-file=data.bin"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words, cwd=self.dir), expected)
        self.assertIn("plain", kernels)


def main():
    global TIVREL, ORACLE, SANITIZED, COMPLETION
    parser = argparse.ArgumentParser()
    parser.add_argument("--tivrel", required=True)
    parser.add_argument("--oracle", required=True)
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--man", action="append", default=[])
    parser.add_argument("--completion", default="")
    args, rest = parser.parse_known_args()
    TIVREL, ORACLE, SANITIZED = args.tivrel, args.oracle, args.sanitized
    MAN_PAGES[:] = args.man
    COMPLETION = args.completion
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
