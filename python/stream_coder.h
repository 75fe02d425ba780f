// SPDX-License-Identifier: MIT
// The module's Encoder and Decoder: the library's streaming coders, fed with bytes-like pieces
// (and, for decoding, str pieces) and giving each piece's output as one bytes object.
#pragma once

#include <pybind11/pybind11.h>

#include <tivrel/codec.h>
#include <tivrel/stream.h>
#include <tivrel/text.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>

#include "coded_bytes.h"
#include "input_bytes.h"
#include "strict_error.h"

namespace TivrelPython {

// StreamCoder wraps a Tivrel::Encoder or Tivrel::Decoder. A coder keeps the text it is in the
// middle of, so two Python threads that feed the same coder at once are served one after the
// other; the GIL is let go while a thread waits for its turn, since the other thread may be
// coding a large piece without it.
template <typename Coder, typename Options>
class StreamCoder {
public:
    StreamCoder(const Tivrel::Codec& codec, const Options& options, TextArgument text)
        : coder_(codec, options), text_(text), foreign_(codec.ForeignByte())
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
        const std::size_t room = coder_.UpdateRoom(bytes.size());
        if (room == SIZE_MAX) {
            throw pybind11::value_error("the piece is too large");
        }
        pybind11::bytes out =
            CodedBytes(room, bytes.size(), [&](char* o) { return coder_.Update(bytes, o); });
        RaiseAtFault(out);
        return out;
    }

    pybind11::bytes Finish()
    {
        const std::unique_lock lock = Lock();
        pybind11::bytes out =
            CodedBytes(coder_.FinishRoom(), 0, [&](char* o) { return coder_.Finish(o); });
        RaiseAtFault(out);
        return out;
    }

private:
    void RaiseAtFault(const pybind11::bytes& decoded)
    {
        if constexpr (std::is_same_v<Coder, Tivrel::Decoder>) {
            if (const std::optional<Tivrel::StrictFault> fault = coder_.Fault()) {
                RaiseStrictError(*fault, decoded);
            }
        }
    }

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

using StreamEncoder = StreamCoder<Tivrel::Encoder, Tivrel::WriteOptions>;
using StreamDecoder = StreamCoder<Tivrel::Decoder, Tivrel::ReadOptions>;

} // namespace TivrelPython
