#!/usr/bin/env python3
"""Tests of the built tivrel executable: run it as a user would and check what it writes, what it
says on standard error and how it exits.

    cli_test.py --tivrel PATH --oracle PATH [unittest arguments, e.g. a class name]
"""
import argparse
import base64
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

TIVREL = ""
ORACLE = ""

RFC_KEY = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="
DEFAULT_KEY = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_."
# 65 characters beyond ASCII, U+00A0..U+00E0: every one is two bytes in UTF-8.
LATIN1_KEY = "".join(chr(c) for c in range(0xA0, 0xA0 + 65))
# Mostly ASCII with some Latin-1 letters, the pad among them.
MIXED_KEY = RFC_KEY[:60] + "éüßñ" + "Ø"

# The tool's block sizes, so that inputs can straddle their boundaries.
ENCODE_BLOCK = 3 << 18
DECODE_BLOCK = 1 << 20

TRY = "Try 'tivrel --help' for more information.\n"
KEY_RULE = "tivrel: Key must be 65 characters and no duplicate chars.\n"


def run(args, stdin=b"", stdout=subprocess.PIPE, stdin_fd=None, max_file_size=None):
    """Runs tivrel with args on the bytes stdin, or on the file stdin_fd. max_file_size bounds the
    files it may write, for a test whose failure would fill the disk."""
    inputs = {"stdin": stdin_fd} if stdin_fd is not None else {"input": stdin}
    limit = None
    if max_file_size is not None:
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (max_file_size, max_file_size))
    return subprocess.run([TIVREL, *args], stdout=stdout, stderr=subprocess.PIPE,
                          env={"LC_ALL": "C.UTF-8", "PATH": os.environ.get("PATH", "")},
                          preexec_fn=limit, timeout=120, **inputs)


def reference_encoding(key, data):
    """The encoding of data under key, by way of Python's own Base64 and a change of alphabet."""
    rfc = base64.b64encode(data).decode("ascii")
    return rfc.translate(str.maketrans(RFC_KEY, key)).encode("utf-8") + b"\n"


def oracle_decoding(key, text):
    hexkey = key.encode("latin-1").hex()
    return subprocess.run([ORACLE, hexkey], input=text, stdout=subprocess.PIPE,
                          check=True).stdout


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

    def check(self, key_args, key, data, block_args=()):
        expected = reference_encoding(key, data)
        path = self.file("in", data)
        for source, stdin in ((["-"], data), ([path], b""), ([], data)):
            encoded = run([*key_args, *block_args, *source], stdin=stdin)
            self.assertEqual((encoded.returncode, encoded.stderr), (0, b""))
            self.assertEqual(encoded.stdout, expected, f"{len(data)} bytes from {source}")
        text = self.file("text", expected)
        for source, stdin in (([text], b""), ([], expected)):
            decoded = run(["-d", *key_args, *block_args, *source], stdin=stdin)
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
                    self.check(["--key", key], key, data, [f"--block-size={block}"])

    def test_options_after_the_file(self):
        path = self.file("in", b"foobar")
        self.assertEqual(run([path, "-k", RFC_KEY]).stdout, b"Zm9vYmFy\n")
        self.assertEqual(run([self.file("t", b"Zm9vYmFy\n"), "--decode", "--key=" + RFC_KEY]).stdout,
                         b"foobar")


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
            self.assertEqual(run(["-k", RFC_KEY], stdin=data).stdout, gnu + b"\n", size)
            for text in (gnu, gnu + b"\n", gnu + b"\r\n"):
                self.assertEqual(run(["-d", "-k", RFC_KEY], stdin=text).stdout, data, size)

    def test_short_inputs_are_byte_for_byte_what_base64_writes(self):
        for data in (b"f", b"foobar", bytes(range(57))):
            gnu = subprocess.run([self.base64], input=data, stdout=subprocess.PIPE,
                                 check=True).stdout
            self.assertEqual(run(["-k", RFC_KEY], stdin=data).stdout, gnu)


class ReadingRules(unittest.TestCase):
    """-d reads malformed text as the literal oracle does."""

    # Under the RFC key: (what, text, bytes).
    CASES = [
        ("one final LF is ignored", b"Zm9v\n", b"foo"),
        ("one final CR LF is ignored", b"Zm9v\r\n", b"foo"),
        ("only one line break is ignored", b"Zm8\n\n", b"fo\x00"),
        ("a lone CR at the end is a character", b"Zm8\r", b"fo\x00"),
        ("an LF before the end takes a slot", b"Zm\n9v", b"f`="),
        ("a space takes a slot", b" Zm9v", b"\x01\x99\xbd"),
        ("a tail of one is ignored", b"Zm9vY\n", b"foo"),
        ("a pad in the third slot ends the group", b"YQ=F", b"a"),
        ("pads in the first slots are zero bits", b"==jj", b"\x00\x08\xe3"),
        ("concatenated encodings", b"YQ==YWJj\n", b"aabc"),
        ("a character beyond U+00FF is one foreign character", "€QQQ".encode(), b"\x01\x04\x10"),
        ("a byte that is not UTF-8 is one foreign character", b"\xffQQQ", b"\x01\x04\x10"),
        ("an empty input", b"", b""),
        ("a lone line break", b"\n", b""),
    ]

    def test_table(self):
        for what, text, expected in self.CASES:
            with self.subTest(what):
                result = run(["-d", "-k", RFC_KEY], stdin=text)
                self.assertEqual((result.returncode, result.stdout), (0, expected))
                self.assertEqual(expected, oracle_decoding(RFC_KEY, text))

    def test_random_malformed_text_like_the_oracle(self):
        rng = random.Random(5)
        for key in (DEFAULT_KEY, LATIN1_KEY, MIXED_KEY):
            pieces = [c.encode() for c in key[:3] + key[62:]] + [
                b"\n", b"\r", b"\r\n", b" ", "é".encode(), "€".encode(), "😀".encode(),
                b"\xff", b"\x80", b"\xc3", b"\xe2\x82"]
            for _ in range(40):
                text = b"".join(rng.choice(pieces) for _ in range(rng.randrange(40)))
                expected = oracle_decoding(key, text)
                for block in ([], [f"--block-size={rng.randrange(1, 12)}"]):
                    result = run(["-d", "-k", key, *block], stdin=text)
                    self.assertEqual((result.returncode, result.stdout), (0, expected),
                                     f"{text!r} {block}")


class Keys(Temp):
    """A key given in UTF-8 on the command line or in a file."""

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
        # line break, and a key file that ends in CR LF holds a key that ends in CR.
        for key in ("\r" + RFC_KEY[1:], RFC_KEY[:64] + "\r"):
            path = self.file("crkey", key.encode() + b"\n")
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
            ("a key too short", ["-k", RFC_KEY[:64]], b"x", KEY_RULE),
            ("a key too long", ["-k", RFC_KEY + "!"], b"x", KEY_RULE),
            ("a key with a character twice", ["-k", RFC_KEY[:64] + "A"], b"x", KEY_RULE),
            ("a key with a character beyond U+00FF", ["-d", "-k", RFC_KEY[:64] + "€"], b"x", KEY_RULE),
            ("a key that is not UTF-8", ["-k", os.fsdecode(RFC_KEY[:64].encode() + b"\xe9")], b"x",
             KEY_RULE),
            ("a key file with a bad key", ["--key-file", os.path.join(self.dir, "key64")], b"x",
             KEY_RULE),
            ("a key file with two line breaks",
             ["--key-file", self.file("key2", RFC_KEY.encode() + b"\n\n")], b"x", KEY_RULE),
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
            ("an invalid block size", ["--block-size=0"], b"",
             "tivrel: invalid block size: '0'\n" + TRY),
        ]

    def test_table(self):
        for what, args, stdin, stderr in self.cases():
            with self.subTest(what):
                result = run(args, stdin=stdin)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (1, b"", stderr))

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

    def test_closed_pipe(self):
        for args in ([], ["-d"]):
            with self.subTest(args=args):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    result = run(args, stdin=bytes(3 << 20), stdout=write_end)
                finally:
                    os.close(write_end)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, b"tivrel: standard output: Broken pipe\n"))


class HelpAndVersion(unittest.TestCase):
    def test_help_tells_the_rules_of_the_text(self):
        for option in ("-h", "--help", "--he"):
            result = run([option])
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            help_text = result.stdout.decode()
            self.assertTrue(help_text.startswith("Usage: tivrel [OPTION]... [FILE]\n"))
            for phrase in ("--decode", "--key=KEY", "--key-file=FILE", "--version",
                           "ignores one final line break (LF or CR LF; only the\nLF when the key uses CR)", DEFAULT_KEY):
                self.assertIn(phrase, help_text)

    def test_version(self):
        result = run(["--version"])
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout.decode(), r"^tivrel \(Tivrel\) \d+\.\d+\.\d+\n$")


def main():
    global TIVREL, ORACLE
    parser = argparse.ArgumentParser()
    parser.add_argument("--tivrel", required=True)
    parser.add_argument("--oracle", required=True)
    args, rest = parser.parse_known_args()
    TIVREL, ORACLE = args.tivrel, args.oracle
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
