#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "link/wire/bytes.h"
#include "model/time_point.h"

namespace kelvora {

// The first frame a phone sends: a sealed Body proving that it holds the key.
struct MacLinkHello {
    static constexpr const char* greeting = "kelvora-hello";
    static constexpr double toleranceSeconds = 120;

    struct Body {
        std::string hello;
        double ts = 0;  // sender's clock, seconds since 1970

        bool operator==(const Body&) const = default;

        nlohmann::json toJson() const;
        // Throws json::DecodingError: both keys are required, others are ignored.
        static Body fromJson(const nlohmann::json& j);
    };

    MacLinkHello() = delete;

    // The sealed hello a phone sends at `now`. Throws MacLinkCryptoError (badKey).
    static Bytes make(ByteView keyBytes, TimePoint now);

    // True exactly for a box that opens under the key, holds a Body greeting
    // with "kelvora-hello", and whose ts is within 120 s of now either way.
    static bool verify(ByteView box, ByteView keyBytes, TimePoint now) noexcept;
};

}  // namespace kelvora
