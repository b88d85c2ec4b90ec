/*
 * Turns one typed field value into the JSON object a record keeps, and back, either readable or
 * sealed under a key. Writing picks the type name from the variant's alternative; reading goes by
 * that name, so both directions share the same few strings. The sealed path runs value, plaintext
 * bytes, sealed box, base64, and reading walks it backwards, giving no value at the first step
 * that does not fit. Nothing is kept between calls: whoever reads a sealed field must come with
 * the same key and the same place it was sealed with.
 */
#include "link/cloud/cloud_field.h"

#include <charconv>

#include <sodium.h>

#include "link/wire/mac_link_crypto.h"

namespace kelvora {

namespace {

// These strings are part of the stored format: records already written carry them, so a renamed
// one makes those fields read as no value.
constexpr const char* dateKey = "date";
constexpr const char* intKey = "int";
constexpr const char* stringKey = "string";
constexpr const char* bytesKey = "bytes";
constexpr const char* encryptedKey = "encrypted";

// The numbers follow the order of CloudValue's alternatives: TimePoint 0, int64_t 1, string 2,
// Bytes 3. Reordering the variant means reordering this switch, and a fifth alternative would be
// labelled "bytes" until it gets a case of its own.
const char* typeName(const CloudValue& value) {
    switch (value.index()) {
        case 0: return dateKey;
        case 1: return intKey;
        case 2: return stringKey;
        default: return bytesKey;
    }
}

// The one member of a field object; null when it is not an object of exactly one member.
const nlohmann::json* onlyMember(const nlohmann::json& field, const char* key) {
    // The size is checked as well as the key, so an object that has the key and something beside
    // it is refused too.
    if (!field.is_object() || field.size() != 1) return nullptr;
    const auto it = field.find(key);
    // The pointer leads into the caller's field, which has to outlive it.
    return it == field.end() ? nullptr : &*it;
}

// The whole text must be one number that fits: "-5" gives -5, while "12a" stops at the "a" and
// gives none, as do "+5", " 5", an empty text and 9223372036854775808, one past the largest
// int64_t.
std::optional<int64_t> decimal(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The plaintext of an encrypted field.
Bytes plaintextOf(const CloudValue& value) {
    // Every overload returns Bytes, since std::visit needs one result type. The number 42 becomes
    // the two characters "42", with no terminating NUL, which is the form decimal reads back.
    struct {
        Bytes operator()(TimePoint t) const { return text(formatIso8601Milliseconds(t)); }
        Bytes operator()(int64_t n) const { return text(std::to_string(n)); }
        Bytes operator()(const std::string& s) const { return text(s); }
        Bytes operator()(const Bytes& b) const { return b; }
        static Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
    } visitor;
    return std::visit(visitor, value);
}

// The reverse of plaintextOf: the type name chooses the parser, because the opened bytes alone do
// not tell a string from a date or a number.
std::optional<CloudValue> valueOf(std::string_view type, Bytes plaintext) {
    // A view into plaintext, not a copy, so what is returned must own its data; hence the
    // std::string made below.
    const std::string_view text = textView(plaintext);
    if (type == dateKey) {
        if (auto date = parseIso8601(text)) return *date;
    } else if (type == intKey) {
        if (auto n = decimal(text)) return *n;
    } else if (type == stringKey) {
        return std::string(text);
    } else if (type == bytesKey) {
        return plaintext;
    }
    // Reached for a type name not listed above and also for a date or number whose text did not
    // parse.
    return std::nullopt;
}

}  // namespace

// Bytes alone go through base64, because a JSON string has to be valid UTF-8 and raw bytes need
// not be. A number stays a JSON number, so 42 becomes {"int": 42}.
nlohmann::json CloudField::plain(const CloudValue& value) {
    struct {
        nlohmann::json operator()(TimePoint t) const { return formatIso8601Milliseconds(t); }
        nlohmann::json operator()(int64_t n) const { return n; }
        nlohmann::json operator()(const std::string& s) const { return s; }
        nlohmann::json operator()(const Bytes& b) const { return base64(b); }
    } visitor;
    // The double braces matter: the inner pair is one key and its value, the outer one the object
    // around it. With a single pair nlohmann::json would build the array ["int", 42].
    return {{typeName(value), std::visit(visitor, value)}};
}

// Name and JSON type must agree before a value is taken: {"int": "5"} and {"int": 5.0} are both no
// value, the first being a string and the second a floating-point number.
std::optional<CloudValue> CloudField::readPlain(const nlohmann::json& field) {
    // Exactly one member also means that begin() below points at something.
    if (!field.is_object() || field.size() != 1) return std::nullopt;
    const auto member = field.begin();
    const std::string& key = member.key();
    const nlohmann::json& content = member.value();
    if (key == dateKey && content.is_string()) {
        if (auto date = parseIso8601(content.get_ref<const std::string&>())) return *date;
    } else if (key == intKey && content.is_number_integer()) {
        if (content.is_number_unsigned() && content.get<uint64_t>() > uint64_t(INT64_MAX)) return std::nullopt;
        return content.get<int64_t>();
    } else if (key == stringKey && content.is_string()) {
        return content.get<std::string>();
    } else if (key == bytesKey && content.is_string()) {
        if (auto bytes = fromBase64(content.get_ref<const std::string&>())) return std::move(*bytes);
    }
    return std::nullopt;
}

// The type name stays readable beside the box, since readEncrypted needs it to choose how to parse
// what it opens. The place is not stored: the reader has to build it again from where it found the
// field.
nlohmann::json CloudField::encrypted(const CloudValue& value, const SymmetricKey& key, std::string_view place) {
    const Bytes box = MacLinkCrypto::seal(plaintextOf(value), key, byteView(place));
    return {{encryptedKey, {{"type", typeName(value)}, {"box", base64(box)}}}};
}

std::optional<CloudValue> CloudField::readEncrypted(const nlohmann::json& field, const SymmetricKey& key,
                                                    std::string_view place) {
    const nlohmann::json* content = onlyMember(field, encryptedKey);
    // Two members here and both names found below leave no room for a third.
    if (!content || !content->is_object() || content->size() != 2) return std::nullopt;
    const auto type = content->find("type");
    const auto boxText = content->find("box");
    // The string checks must come before get_ref, which throws when the JSON value is of another
    // type.
    if (type == content->end() || !type->is_string() || boxText == content->end() || !boxText->is_string())
        return std::nullopt;
    const auto box = fromBase64(boxText->get_ref<const std::string&>());
    if (!box) return std::nullopt;
    // A wrong key, a box moved to another field and a damaged box end the same way as a malformed
    // field, so the caller cannot tell them apart.
    try {
        return valueOf(type->get_ref<const std::string&>(), MacLinkCrypto::open(*box, key, byteView(place)));
    } catch (const MacLinkCryptoError&) {
        return std::nullopt;
    }
}

// Sealing and opening must both use this exact text; changing its form would leave the boxes
// already stored unopenable. Zone "z", record "r" and field "f" give "z/r/f", five bytes: three
// for the names and two for the slashes reserved below.
std::string CloudField::place(std::string_view zone, std::string_view recordName, std::string_view fieldName) {
    std::string text;
    text.reserve(zone.size() + recordName.size() + fieldName.size() + 2);
    text.append(zone).append("/").append(recordName).append("/").append(fieldName);
    return text;
}

std::string CloudField::base64(ByteView bytes) {
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    // The length macro counts the terminating NUL that libsodium writes: 4 bytes need 8 characters
    // and so 9 here, cut back to 8 below. Empty input takes 1 and ends as an empty text.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::optional<Bytes> CloudField::fromBase64(std::string_view text) {
    // Room for the longest result: four characters carry three bytes, and the extra 3 covers a
    // remainder. "AQID" gets 6 bytes of room and fills 3, which the resize at the end cuts to. An
    // empty text gives empty bytes, not a missing value.
    Bytes bytes(text.size() / 4 * 3 + 3);
    size_t length = 0;
    const char* end = nullptr;
    // With no set of characters to ignore, a space or line break stops the decoding. Because an
    // end pointer is passed, libsodium can report success after stopping early, so comparing it
    // with the end of the text is what refuses trailing characters.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

}  // namespace kelvora
