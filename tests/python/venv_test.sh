#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pip as a user outside Debian's packages meets it: a copy of the sources that a clone holds,
# `python3 -m venv v && v/bin/pip install --no-build-isolation .` offline, and then the module and
# its stubs from the virtual environment, the stubs as mypy finds them (PEP 561).
#   venv_test.sh SOURCE WORK PYTHON VERSION
set -euo pipefail
source=$1 work=$2 python=$3 version=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/clone"
if git -C "$source" rev-parse --git-dir > /dev/null 2>&1; then
    git -C "$source" ls-files -z --cached --others --exclude-standard \
        | (cd "$source" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) \
        | tar -C "$source" --null -T - -cf - | tar -C "$work/clone" -xf -
else
    tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/clone" -xf -
fi

cd "$work/clone"
"$python" -m venv ../v
../v/bin/pip install --no-build-isolation --no-index . > "$work/pip.log" 2>&1 \
    || { tail -n 40 "$work/pip.log"; fail "pip install --no-build-isolation ."; }
echo "pip installed: $(grep '^Successfully installed' "$work/pip.log")"
cd "$work"

v/bin/python - "$work/v" "$version" <<'PYTHON' || fail "the module in the virtual environment"
import importlib.metadata, os, sys, tivrel
venv, version = sys.argv[1:]
assert os.path.realpath(tivrel.__file__).startswith(os.path.realpath(venv) + os.sep), tivrel.__file__
assert tivrel.encode(b"a very secret string.") == b"oi1Spn9V87dBoT9Bt21Pt79FrCsK"
assert tivrel.decode("oi1Spn9V87dBoT9Bt21Pt79FrCsK") == b"a very secret string."
metadata = importlib.metadata.metadata("tivrel")
assert metadata["Version"] == version, metadata["Version"]
assert metadata["License"] == "MIT", metadata["License"]
stubs = os.path.join(os.path.dirname(tivrel.__file__), "tivrel-stubs", "__init__.pyi")
assert os.path.isfile(stubs), stubs
PYTHON
echo "the module imports from the virtual environment, version $version, licence MIT, with its stubs"

# Debian 12's mypy, pointed at the environment's interpreter, must find the stubs there: a typed
# use passes, and a str where bytes are needed is an error on its line.
cat > typed_use.py <<'PYTHON'
import tivrel

codec: tivrel.Codec = tivrel.Codec(tivrel.DEFAULT_KEY)
text: bytes = tivrel.encode(b"a very secret string.", key=codec.key)
back: bytes = tivrel.decode(text)
pieces: bytes = tivrel.Encoder(codec).update(memoryview(b"abc")) + tivrel.Decoder().finish()
wrapped: bytes = codec.encode(b"abc", wrap=76, utf8=True) + tivrel.Encoder(codec, wrap=4).finish()
try:
    lines: bytes = tivrel.decode(wrapped, key=codec, skip_line_breaks=True, ignore_garbage=False,
                                 strict=True, utf8=True)
    lines += tivrel.Decoder(codec, strict=True, utf8=True).update("abc")
except tivrel.StrictError as error:
    where: int = error.position
    why: str = error.cause
    before: bytes = error.decoded
version: str = tivrel.__version__
report: tivrel.RecoveryReport
found, report = tivrel.recover_key(text, plain=b"a very secret string.", time_limit=2.5)
sure: bool = report.confidence >= tivrel.CONFIDENCE_LINE and found == report.key
doubts: list = [(u.character, [a.reads_then for a in u.alternatives]) for u in report.uncertain]
PYTHON
printf 'import tivrel\n\ntivrel.encode("text")\n' > typed_misuse.py
mypy=(mypy --no-incremental --cache-dir=/dev/null --python-executable "$work/v/bin/python")
"${mypy[@]}" typed_use.py || fail "mypy finds fault with a typed use of the module"
status=0
said=$("${mypy[@]}" typed_misuse.py) || status=$?
echo "$said"
[ "$status" = 1 ] || fail "mypy exited with $status on tivrel.encode(\"text\")"
grep -q '^typed_misuse.py:3: error: Argument 1 to "encode" has incompatible type "str"' <<< "$said" \
    || fail "mypy did not flag tivrel.encode(\"text\")"
echo "mypy finds the stubs and flags tivrel.encode(\"text\")"
