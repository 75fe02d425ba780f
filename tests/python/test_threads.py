# SPDX-License-Identifier: MIT
"""One Codec shared by many threads, and the GIL released while a large input is coded."""
import random
import sys
import threading

import tivrel
from conftest import NAMED_KEYS, RFC4648
from test_round_trip import reference_encoding


def test_one_codec_in_many_threads():
    codec = tivrel.Codec(NAMED_KEYS["high_bytes"])
    failures = []

    def work(seed):
        rng = random.Random(seed)
        for _ in range(30):
            data = rng.randbytes(rng.choice([0, 5, 100, 20000, 300000]))
            key = rng.choice(list(NAMED_KEYS.values()))
            if codec.decode(codec.encode(data)) != data:
                failures.append(("codec", seed, len(data)))
            # The module's own codecs are shared and replaced as threads switch keys.
            if tivrel.encode(data, key=key) != reference_encoding(key, data):
                failures.append(("module", seed, len(data)))

    threads = [threading.Thread(target=work, args=(seed,)) for seed in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def progress_of_another_thread_during(call):
    """How far a spinning Python thread gets while call() runs in this one. With a long switch
    interval the spinner only gets the GIL from this thread when a call lets go of it."""
    count = 0
    stop = False

    def spin():
        nonlocal count
        while not stop:
            count += 1

    old_interval = sys.getswitchinterval()
    sys.setswitchinterval(0.25)
    spinner = threading.Thread(target=spin)
    spinner.start()
    try:
        # Let the spinner start and then take the GIL back from it.
        while count == 0:
            pass
        before = count
        call()
        return count - before
    finally:
        stop = True
        spinner.join()
        sys.setswitchinterval(old_interval)


def test_the_gil_is_released_while_a_large_input_is_coded():
    codec = tivrel.Codec(RFC4648)
    data = bytes(64 << 20)
    text = codec.encode(data)
    assert progress_of_another_thread_during(lambda: codec.encode(data)) > 0
    assert progress_of_another_thread_during(lambda: codec.decode(text)) > 0
    assert progress_of_another_thread_during(lambda: tivrel.encode(data)) > 0

