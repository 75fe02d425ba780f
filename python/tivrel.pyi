# SPDX-License-Identifier: MIT
"""Tivrel: Base64's bit layout in the characters of a replaceable 65-character key."""

from typing import List, Optional, Tuple, Union

# Typeshed's name for every bytes-like object, which every type checker knows from its own copy:
# collections.abc.Buffer is Python 3.12's, and typing_extensions.Buffer is missing from older
# type checkers.
from _typeshed import ReadableBuffer as Buffer

# A key or an encoded text: a bytes-like object, or a str of characters U+0000..U+00FF, one byte
# each.
_Text = Union[str, Buffer]

DEFAULT_KEY: str
__version__: str

class StrictError(ValueError):
    """A strict reading found a text that encoding does not write."""

    position: int
    cause: str
    decoded: bytes

class Codec:
    """Encodes and decodes under one key; immutable, and safe to share between threads."""

    def __init__(self, key: Union[_Text, Codec]) -> None: ...
    @property
    def key(self) -> str: ...
    def encode(self, data: Buffer, *, wrap: int = 0, utf8: bool = False) -> bytes: ...
    def decode(
        self,
        text: _Text,
        *,
        skip_line_breaks: bool = False,
        ignore_garbage: bool = False,
        strict: bool = False,
        utf8: bool = False,
    ) -> bytes: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

class Encoder:
    """Encodes a source that arrives in pieces."""

    def __init__(self, key: Union[_Text, Codec] = ..., *, wrap: int = 0, utf8: bool = False) -> None: ...
    def update(self, piece: Buffer) -> bytes: ...
    def finish(self) -> bytes: ...

class Decoder:
    """Decodes a text that arrives in pieces."""

    def __init__(
        self,
        key: Union[_Text, Codec] = ...,
        *,
        skip_line_breaks: bool = False,
        ignore_garbage: bool = False,
        strict: bool = False,
        utf8: bool = False,
    ) -> None: ...
    def update(self, piece: _Text) -> bytes: ...
    def finish(self) -> bytes: ...

def encode(data: Buffer, key: Union[_Text, Codec] = ..., *, wrap: int = 0, utf8: bool = False) -> bytes: ...
def decode(
    text: _Text,
    key: Union[_Text, Codec] = ...,
    *,
    skip_line_breaks: bool = False,
    ignore_garbage: bool = False,
    strict: bool = False,
    utf8: bool = False,
) -> bytes: ...
def generate_key() -> str: ...

CONFIDENCE_LINE: float

class RecoveryAlternative:
    value: int
    score_loss: float
    reads_now: bytes
    reads_then: bytes

class UncertainCharacter:
    character: str
    value: int
    occurrences: int
    first_byte: int
    alternatives: List[RecoveryAlternative]

class RecoveryReport:
    key: str
    method: str
    key_name: str
    digits: List[str]
    known: int
    filled: int
    uncertain_count: int
    uncertain: List[UncertainCharacter]
    confidence: float
    confident: bool
    line_breaks_skipped: bool

def recover_key(text: _Text, plain: Optional[Buffer] = None, *, threads: int = 1,
                time_limit: Optional[float] = None, seed: int = 1) -> Tuple[str, RecoveryReport]: ...
