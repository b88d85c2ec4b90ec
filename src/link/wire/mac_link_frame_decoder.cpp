/*
 * Splits a byte stream into length-prefixed bodies and builds such frames for sending. Received
 * bytes collect in buffer_, and next moves start_ past each body it hands out; append later drops
 * that consumed part. After each append, call next until it returns none, since one read may
 * complete several frames.
 */
#include "link/wire/mac_link_frame_decoder.h"

#include <stdexcept>

namespace kelvora {

MacLinkFrameError::MacLinkFrameError(Code code) : std::runtime_error("frame too large"), code_(code) {}

void MacLinkFrameDecoder::append(ByteView bytes) {
    // Consumed frames are dropped here, once per read, rather than once per frame.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Bytes> MacLinkFrameDecoder::next() {
    const ByteView pending = buffer();
    if (pending.size() < 4) return std::nullopt;
    // Each byte is widened first, because a plain int could overflow when shifted by 24. The bytes
    // 00 00 01 2C give 300.
    const uint32_t length =
        uint32_t{pending[0]} << 24 | uint32_t{pending[1]} << 16 | uint32_t{pending[2]} << 8 | uint32_t{pending[3]};
    // Checked before waiting for the body, so an excessive length is refused on its four bytes
    // alone.
    if (length > maxBodyLength) throw MacLinkFrameError(MacLinkFrameError::Code::tooLarge);
    // Nothing is consumed here, so the same prefix is read again after more bytes arrive. The
    // subtraction cannot wrap, as at least 4 bytes are present.
    if (pending.size() - 4 < length) return std::nullopt;
    const auto body = pending.subspan(4, length);
    Bytes out(body.begin(), body.end());
    start_ += 4 + length;
    // With everything handed out, the buffer is emptied now, leaving the next append no old bytes
    // to erase.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return out;
}

Bytes MacLinkFrameDecoder::frame(ByteView body) {
    // A 32-bit prefix cannot describe a longer body; never send a wrong one.
    if (body.size() > UINT32_MAX) throw std::length_error("frame body longer than 4 GiB");
    const auto length = static_cast<uint32_t>(body.size());
    Bytes out;
    out.reserve(4 + body.size());
    out.push_back(static_cast<uint8_t>(length >> 24));
    out.push_back(static_cast<uint8_t>(length >> 16));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace kelvora
