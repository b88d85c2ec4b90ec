// Feeds the input to a decoder in pieces whose sizes the input chooses, and
// checks that the frames taken out are exactly the bytes that went in.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "link/wire/mac_link_frame_decoder.h"

using namespace kelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte sets the piece length, from 1 to 17: a byte of 20 gives 20 % 17 + 1 = 4. The
    // added 1 keeps the loop moving when the remainder is 0.
    const size_t piece = data[0] % 17 + 1;
    const ByteView stream(data + 1, size - 1);

    MacLinkFrameDecoder decoder;
    Bytes reassembled;
    for (size_t at = 0; at < stream.size(); at += piece) {
        decoder.append(stream.subspan(at, std::min(piece, stream.size() - at)));
        try {
            while (auto body = decoder.next()) {
                FUZZ_CHECK(body->size() <= MacLinkFrameDecoder::maxBodyLength);
                // Framing the body again restores its length prefix, so the result can be compared
                // with the input byte for byte.
                const Bytes frame = MacLinkFrameDecoder::frame(*body);
                reassembled.insert(reassembled.end(), frame.begin(), frame.end());
            }
        } catch (const MacLinkFrameError& e) {
            const ByteView pending = decoder.buffer();
            FUZZ_CHECK(e.code() == MacLinkFrameError::Code::tooLarge);
            FUZZ_CHECK(pending.size() >= 4);
            // The refused frame stays in the buffer, so its big-endian length can be read back: 00
            // 01 00 00 is 65536.
            const uint32_t length = uint32_t{pending[0]} << 24 | uint32_t{pending[1]} << 16 |
                                    uint32_t{pending[2]} << 8 | uint32_t{pending[3]};
            FUZZ_CHECK(length > MacLinkFrameDecoder::maxBodyLength);
            // Frames taken out plus bytes still pending must equal everything appended so far.
            FUZZ_CHECK(reassembled.size() + pending.size() == at + std::min(piece, stream.size() - at));
            return 0;
        }
    }
    // An unfinished frame at the end is still in the buffer and completes the comparison.
    const ByteView pending = decoder.buffer();
    reassembled.insert(reassembled.end(), pending.begin(), pending.end());
    FUZZ_CHECK(reassembled == Bytes(stream.begin(), stream.end()));
    return 0;
}
