/*
 * Checks how MacLinkFrameDecoder cuts a byte stream back into bodies. Bytes go in through append
 * in pieces of any size, and next returns one complete body or nothing, so callers repeat it until
 * it is empty-handed. A frame is a 4-byte big-endian length followed by the body, and an
 * incomplete one stays in the buffer untouched.
 */
#include <gtest/gtest.h>

#include "link/wire/mac_link_frame_decoder.h"

namespace kelvora {
namespace {

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes filled(size_t n, uint8_t value) { return Bytes(n, value); }

TEST(MacLinkFrameDecoder, WaitsForTheWholeBody) {
    MacLinkFrameDecoder decoder;
    EXPECT_FALSE(decoder.next());
    decoder.append(bytes({0, 0, 0}));
    EXPECT_FALSE(decoder.next());
    decoder.append(bytes({5, 1, 2, 3}));
    EXPECT_FALSE(decoder.next());
    // Four prefix bytes and three of the five body bytes: the prefix is not consumed before the
    // body is complete.
    EXPECT_EQ(decoder.buffer().size(), 7u);
    decoder.append(bytes({4, 5}));
    EXPECT_EQ(decoder.next(), bytes({1, 2, 3, 4, 5}));
    EXPECT_TRUE(decoder.buffer().empty());
    EXPECT_FALSE(decoder.next());
}

TEST(MacLinkFrameDecoder, TwoAndAHalfFramesGiveTwoBodiesAndKeepTheHalf) {
    Bytes stream = MacLinkFrameDecoder::frame(filled(3, 0xaa));
    // A frame of length zero is valid. Its body is an empty Bytes, which differs from the nullopt
    // that means more input is needed.
    const Bytes second = MacLinkFrameDecoder::frame({});
    const Bytes third = MacLinkFrameDecoder::frame(filled(10, 0xcc));
    stream.insert(stream.end(), second.begin(), second.end());
    // Seven of the third frame's 14 bytes: the prefix and three bytes of body.
    stream.insert(stream.end(), third.begin(), third.begin() + 7);

    MacLinkFrameDecoder decoder;
    decoder.append(stream);
    EXPECT_EQ(decoder.next(), filled(3, 0xaa));
    EXPECT_EQ(decoder.next(), Bytes{});
    EXPECT_FALSE(decoder.next());
    EXPECT_EQ(Bytes(decoder.buffer().begin(), decoder.buffer().end()), Bytes(third.begin(), third.begin() + 7));

    decoder.append(ByteView(third).subspan(7));
    EXPECT_EQ(decoder.next(), filled(10, 0xcc));
    EXPECT_TRUE(decoder.buffer().empty());
}

TEST(MacLinkFrameDecoder, OneByteAtATimeGivesTheSameFrames) {
    Bytes stream;
    for (size_t n : {1u, 0u, 300u}) {
        const Bytes f = MacLinkFrameDecoder::frame(filled(n, static_cast<uint8_t>(n)));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    MacLinkFrameDecoder decoder;
    std::vector<Bytes> bodies;
    for (uint8_t byte : stream) {
        // next runs after each byte, so the empty frame must come out on the last byte of its
        // prefix, without waiting for more.
        decoder.append(ByteView(&byte, 1));
        while (auto body = decoder.next()) bodies.push_back(*body);
    }
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0], filled(1, 1));
    EXPECT_EQ(bodies[1], Bytes{});
    // The fill is the size cut to one byte: 300 - 256 = 44.
    EXPECT_EQ(bodies[2], filled(300, 44));
}

TEST(MacLinkFrameDecoder, LengthLimitIsOneMillionInclusive) {
    MacLinkFrameDecoder accepted;
    accepted.append(bytes({0x00, 0x0f, 0x42, 0x40}));  // 1,000,000
    EXPECT_FALSE(accepted.next());
    accepted.append(filled(999'999, 7));
    EXPECT_FALSE(accepted.next());
    accepted.append(filled(1, 7));
    EXPECT_EQ(accepted.next()->size(), 1'000'000u);

    // One above the limit and the largest possible length. Both are refused from the prefix alone,
    // before any of the body arrives.
    for (const Bytes& prefix : {bytes({0x00, 0x0f, 0x42, 0x41}), bytes({0xff, 0xff, 0xff, 0xff})}) {
        MacLinkFrameDecoder refused;
        refused.append(prefix);
        try {
            refused.next();
            ADD_FAILURE() << "no error";
        } catch (const MacLinkFrameError& e) {
            EXPECT_EQ(e.code(), MacLinkFrameError::Code::tooLarge);
        }
        EXPECT_EQ(refused.buffer().size(), 4u);  // nothing consumed
    }
}

TEST(MacLinkFrameDecoder, FramePrefixIsTheBigEndianBodyLength) {
    EXPECT_EQ(MacLinkFrameDecoder::frame({}), bytes({0, 0, 0, 0}));
    // 0x010203 is 66,051; its bytes all differ, so a swapped order would show.
    const Bytes f = MacLinkFrameDecoder::frame(filled(0x010203, 9));
    ASSERT_EQ(f.size(), 4u + 0x010203);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), bytes({0x00, 0x01, 0x02, 0x03}));
}

}  // namespace
}  // namespace kelvora
