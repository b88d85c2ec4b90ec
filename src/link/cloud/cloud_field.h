#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "link/wire/bytes.h"
#include "link/wire/symmetric_key.h"
#include "model/time_point.h"

namespace kelvora {

// One value of a cloud record's field.
using CloudValue = std::variant<TimePoint, int64_t, std::string, Bytes>;

// A field as the records' "fields" object holds it, the form phones and other
// tools read: an object with one key naming its type, {"date": RFC 3339},
// {"int": n}, {"string": text} or {"bytes": base64}; or, encrypted,
// {"encrypted": {"type": ..., "box": base64(nonce ‖ ciphertext ‖ tag)}} sealed
// under the account key with "<zone>/<record>/<field>" as associated data,
// holding the text of a string or date, the raw bytes, or an int in decimal.
// Reading never throws: anything of another shape, or a box that does not
// open, is no value.
struct CloudField {
    CloudField() = delete;

    static nlohmann::json plain(const CloudValue& value);
    static std::optional<CloudValue> readPlain(const nlohmann::json& field);

    static nlohmann::json encrypted(const CloudValue& value, const SymmetricKey& key, std::string_view place);
    static std::optional<CloudValue> readEncrypted(const nlohmann::json& field, const SymmetricKey& key,
                                                   std::string_view place);

    // The associated data that binds a box to its field.
    static std::string place(std::string_view zone, std::string_view recordName, std::string_view fieldName);

    static std::string base64(ByteView bytes);
    // Strict: padding required, nothing else around it.
    static std::optional<Bytes> fromBase64(std::string_view text);
};

}  // namespace kelvora
