"""Tivrel: Base64's bit layout in the characters of a replaceable 65-character key."""

import sys
from typing import Union

if sys.version_info >= (3, 12):
    from collections.abc import Buffer
else:
    from typing_extensions import Buffer

# A key or an encoded text: a bytes-like object, or a str of characters U+0000..U+00FF, one byte
# each.
_Text = Union[str, Buffer]

DEFAULT_KEY: str

class Codec:
    """Encodes and decodes under one key; immutable, and safe to share between threads."""

    def __init__(self, key: _Text) -> None: ...
    @property
    def key(self) -> str: ...
    def encode(self, data: Buffer) -> bytes: ...
    def decode(self, text: _Text) -> bytes: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

def encode(data: Buffer, key: _Text = ...) -> bytes: ...
def decode(text: _Text, key: _Text = ...) -> bytes: ...
def generate_key() -> str: ...
