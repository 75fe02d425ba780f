// SPDX-License-Identifier: MIT
// The module's Encoder and Decoder: the library's streaming coders, fed with bytes-like pieces
// (and, for decoding, str pieces) and giving each piece's output as one bytes object.
#pragma once

#include <pybind11/pybind11.h>

#include <tivrel/codec.h>
#include <tivrel/stream.h>

#include <cstddef>
#include <mutex>
#include <string_view>

#include "coded_bytes.h"
#include "input_bytes.h"

namespace TivrelPython {

// StreamCoder wraps a Tivrel::Encoder or Tivrel::Decoder. A coder keeps the text it is in the
// middle of, so two Python threads that feed the same coder at once are served one after the
// other; the GIL is let go while a thread waits for its turn, since the other thread may be
// coding a large piece without it.
template <typename Coder>
class StreamCoder {
public:
    StreamCoder(const Tivrel::Codec& codec, TextArgument text)
        : coder_(codec), text_(text), foreign_(codec.ForeignByte())
    {
    }

    pybind11::bytes Update(PyObject* piece)
    {
        const InputBytes input(piece, text_, foreign_);
        const std::string_view bytes = input.View();
        if (bytes.size() > Tivrel::Codec::MaxEncodableSize) {
            throw pybind11::value_error("the piece is too large");
        }
        const std::unique_lock lock = Lock();
        return CodedBytes(Coder::MaxUpdateSize(bytes.size()), bytes.size(),
                          [&](char* out) { return coder_.Update(bytes, out); });
    }

    pybind11::bytes Finish()
    {
        const std::unique_lock lock = Lock();
        return CodedBytes(Coder::MaxFinishSize, 0, [&](char* out) { return coder_.Finish(out); });
    }

private:
    std::unique_lock<std::mutex> Lock()
    {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            const pybind11::gil_scoped_release release;
            lock.lock();
        }
        return lock;
    }

    Coder coder_;
    TextArgument text_;
    char foreign_;
    std::mutex mutex_;
};

using StreamEncoder = StreamCoder<Tivrel::Encoder>;
using StreamDecoder = StreamCoder<Tivrel::Decoder>;

} // namespace TivrelPython
