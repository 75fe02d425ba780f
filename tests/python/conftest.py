# SPDX-License-Identifier: MIT
"""What every test of the Python module shares: the module as installed, checked to be the one
under test and not another copy on the path, and the named keys the cases run under."""
import os

import pytest

import tivrel

RFC4648 = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="
URL_SAFE = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="


def run(first, count=65):
    return bytes(range(first, first + count))


# The keys the tables of cases run under: the built-in one, the RFC 4648 alphabets, and keys that
# break what an ASCII-minded reading would assume.
NAMED_KEYS = {
    "default": tivrel.DEFAULT_KEY.encode("ascii"),
    "rfc4648": RFC4648,
    "url_safe": URL_SAFE,
    # Every digit a byte >= 0x80, in descending order.
    "high_bytes": bytes(0xFF - 2 * i for i in range(65)),
    # NUL as the digit 0 and a space among the digits.
    "nul_and_space": run(0x00, 32) + run(0x20, 33),
    "nul_pad": run(0x01, 64) + b"\0",
    "top65": run(0xBF),
}


@pytest.fixture(params=list(NAMED_KEYS), ids=list(NAMED_KEYS))
def key(request):
    return NAMED_KEYS[request.param]


def pytest_sessionstart(session):
    expected = os.environ.get("TIVREL_EXPECTED_MODULE_DIR")
    if expected is not None:
        here = os.path.dirname(os.path.realpath(tivrel.__file__))
        assert here == os.path.realpath(expected), f"imported {tivrel.__file__}, not the installed module"
