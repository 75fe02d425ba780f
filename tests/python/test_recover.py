# SPDX-License-Identifier: MIT
"""tivrel.recover_key: the key of an encoded text, from a known plain text or the text alone."""

import pytest

import tivrel

RFC = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="
PLAIN = (b"Every group of three bytes becomes four characters of the key, and a short last group\n"
         b"is completed with pads. The decoder reads the groups back and never fails; a character\n"
         b"that is not in the key reads as zero. {\"name\": \"value\", \"list\": [1, 2, 3]}\n") * 3


def test_named_key():
    key, report = tivrel.recover_key(tivrel.encode(PLAIN, key=RFC))
    assert (key, report.method, report.key_name, report.confident) == (RFC, "named key", "base64", True)


def test_known_plain_fills_unused_digits():
    key = RFC[::-1]
    text = tivrel.encode(PLAIN, key=key)
    found, report = tivrel.recover_key(text, plain=PLAIN)
    assert report.method == "known plain"
    assert tivrel.decode(text, key=found) == PLAIN
    assert report.known + report.filled == 65
    for index, state in enumerate(report.digits):
        if state == "filled":
            assert found[index] not in text.decode("latin-1")
        else:
            assert found[index] == key[index]


def test_solved_from_the_text_alone():
    key = RFC[7:] + RFC[:7]
    text = tivrel.encode(PLAIN, key=key)
    found, report = tivrel.recover_key(text.decode("latin-1"), threads=2, time_limit=30)
    assert report.method == "solved"
    assert tivrel.decode(text, key=found) == PLAIN
    assert 0 <= report.confidence <= 1


def test_errors():
    with pytest.raises(ValueError, match="disagree at character"):
        tivrel.recover_key(tivrel.encode(PLAIN, key=RFC), plain=PLAIN[:-4])
    with pytest.raises(ValueError, match="empty"):
        tivrel.recover_key(b"")
    with pytest.raises(ValueError, match="two groups"):
        tivrel.recover_key("abcd")
