#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "link/wire/bytes.h"

namespace kelvora {

class MacLinkFrameError : public std::runtime_error {
public:
    enum class Code { tooLarge };

    explicit MacLinkFrameError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

// Cuts a received byte stream into frames: a 4-byte big-endian body length,
// then the body.
class MacLinkFrameDecoder {
public:
    static constexpr uint32_t maxBodyLength = 1'000'000;

    void append(ByteView bytes);

    // The next complete body, or none while more bytes are needed. A length
    // above maxBodyLength throws MacLinkFrameError (tooLarge) and consumes nothing.
    std::optional<Bytes> next();

    // The received bytes not yet cut into frames.
    ByteView buffer() const { return ByteView(buffer_).subspan(start_); }

    static Bytes frame(ByteView body);

private:
    Bytes buffer_;
    size_t start_ = 0;  // bytes of buffer_ already handed out as frames
};

}  // namespace kelvora
