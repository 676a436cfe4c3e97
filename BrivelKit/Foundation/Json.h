#pragma once
// The JSON layer every project document goes through.
//
// Reading is strict: a required key that is missing or null fails the whole
// document, an integer field refuses 1.5, a bool must be a JSON bool, an
// unknown enumeration text fails; unknown keys are ignored. Optional keys that
// are missing or null read as absent.
//
// Writing (JsonWriter::encode) gives the project's canonical form: keys of
// every object in ascending order, no whitespace, no final newline, "/" as
// "\/", integers as integers, doubles in the shortest form that reads back
// (12.0 -> "12"), and any non-finite number fails the whole encode.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivel {

using Json = nlohmann::json;

struct JsonDecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct JsonEncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct JsonLimits;

struct JsonWriter {
    // Throws JsonEncodingError when the value holds a non-finite number.
    static std::string encode(const Json& value);
    // The same, also throwing JsonEncodingError, naming the limit, when the value goes past
    // one of `limits` as JsonReader counts them: a text that would not read back is not written.
    static std::string encode(const Json& value, const JsonLimits& limits);
    // The shortest text that reads back to exactly `value` ("12", "0.1", "1e-07").
    static std::string formatDouble(double value);
};

// What a document may hold at most. A document from outside is refused past
// these before it costs more than its own size: nesting is what makes a parse
// (and every walk of the result) deep, and the count of values is what makes
// the parsed tree many times larger than its text.
struct JsonLimits {
    std::size_t maximumDepth = 0;        // arrays and objects inside one another; the outermost is 1
    std::size_t maximumStringBytes = 0;  // one string or key, in UTF-8 bytes
    std::size_t maximumValues = 0;       // values of every kind in the whole document
};

struct JsonReader {
    // Parses text; throws JsonDecodingError on malformed input.
    static Json parse(std::string_view text);
    // Parses text within `limits`; throws JsonDecodingError on malformed input and,
    // naming the limit, as soon as the text goes past one.
    static Json parse(std::string_view text, const JsonLimits& limits);
};

// Per-type coding. Specialise JsonCoding<T> with
//   static T decode(const Json&);   // throws JsonDecodingError
//   static Json encode(const T&);
// Records usually implement `static T fromJson(const Json&)` and `Json toJson() const`,
// which the primary template forwards to.
template <class T, class Enable = void>
struct JsonCoding {
    static T decode(const Json& j) { return T::fromJson(j); }
    static Json encode(const T& v) { return v.toJson(); }
};

namespace json {

[[noreturn]] void fail(std::string_view message);
std::string_view typeName(const Json& j);

inline const Json& expectObject(const Json& j, std::string_view what) {
    if (!j.is_object()) fail(std::string(what) + ": expected an object, found " + std::string(typeName(j)));
    return j;
}

template <class T>
T decode(const Json& j) {
    return JsonCoding<T>::decode(j);
}

template <class T>
Json encode(const T& v) {
    return JsonCoding<T>::encode(v);
}

// The value at `key`, or nullptr when the key is missing or null.
inline const Json* present(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

template <class T>
T required(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (!value) fail("missing required key \"" + std::string(key) + "\"");
    try {
        return decode<T>(*value);
    } catch (const JsonDecodingError& e) {
        fail("\"" + std::string(key) + "\": " + e.what());
    }
}

template <class T>
std::optional<T> optional(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (!value) return std::nullopt;
    try {
        return decode<T>(*value);
    } catch (const JsonDecodingError& e) {
        fail("\"" + std::string(key) + "\": " + e.what());
    }
}

template <class T>
T optionalOr(const Json& object, std::string_view key, T fallback) {
    auto value = optional<T>(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

// Writes `value` under `key`; an absent optional writes nothing.
template <class T>
void put(Json& object, std::string_view key, const T& value) {
    object[std::string(key)] = encode<T>(value);
}

template <class T>
void put(Json& object, std::string_view key, const std::optional<T>& value) {
    if (value) object[std::string(key)] = encode<T>(*value);
}

}  // namespace json

// ---- scalars ----

template <>
struct JsonCoding<double> {
    static double decode(const Json& j) {
        if (!j.is_number()) json::fail(std::string("expected a number, found ") + std::string(json::typeName(j)));
        return j.get<double>();
    }
    static Json encode(double v) { return Json(v); }
};

template <>
struct JsonCoding<float> {
    static float decode(const Json& j) { return static_cast<float>(JsonCoding<double>::decode(j)); }
    static Json encode(float v) { return Json(static_cast<double>(v)); }
};

template <>
struct JsonCoding<bool> {
    static bool decode(const Json& j) {
        if (!j.is_boolean()) json::fail(std::string("expected a bool, found ") + std::string(json::typeName(j)));
        return j.get<bool>();
    }
    static Json encode(bool v) { return Json(v); }
};

template <>
struct JsonCoding<std::string> {
    static std::string decode(const Json& j) {
        if (!j.is_string()) json::fail(std::string("expected a string, found ") + std::string(json::typeName(j)));
        return j.get<std::string>();
    }
    static Json encode(const std::string& v) { return Json(v); }
};

namespace json {
// An integer of any width: refuses fractional numbers and values out of range;
// an integral number written as a float (3.0, 1e3) is accepted.
std::int64_t decodeInt64(const Json& j);
}  // namespace json

template <class T>
struct JsonCoding<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T decode(const Json& j) {
        const std::int64_t v = json::decodeInt64(j);
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
            json::fail("the integer " + std::to_string(v) + " is out of range");
        return static_cast<T>(v);
    }
    static Json encode(T v) { return Json(v); }
};

template <class T>
struct JsonCoding<std::vector<T>> {
    static std::vector<T> decode(const Json& j) {
        if (!j.is_array()) json::fail(std::string("expected an array, found ") + std::string(json::typeName(j)));
        std::vector<T> out;
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                out.push_back(json::decode<T>(j[i]));
            } catch (const JsonDecodingError& e) {
                json::fail("[" + std::to_string(i) + "]: " + e.what());
            }
        }
        return out;
    }
    static Json encode(const std::vector<T>& v) {
        Json out = Json::array();
        for (const T& item : v) out.push_back(json::encode<T>(item));
        return out;
    }
};

// Enumerations stored by their raw text. Specialise with
//   template <> struct JsonCoding<MyEnum> : JsonEnumCoding<MyEnum> {
//       static constexpr std::pair<MyEnum, std::string_view> table[] = {...}; };
template <class E, class Derived>
struct JsonEnumCodingBase {
    static E decode(const Json& j) {
        if (!j.is_string()) json::fail(std::string("expected a string, found ") + std::string(json::typeName(j)));
        const auto& text = j.get_ref<const std::string&>();
        for (const auto& [value, raw] : Derived::table)
            if (raw == text) return value;
        json::fail("unknown value \"" + text + "\"");
    }
    static Json encode(E v) { return Json(std::string(rawText(v))); }
    static std::string_view rawText(E v) {
        for (const auto& [value, raw] : Derived::table)
            if (value == v) return raw;
        return {};
    }
    static std::optional<E> fromRawText(std::string_view text) {
        for (const auto& [value, raw] : Derived::table)
            if (raw == text) return value;
        return std::nullopt;
    }
};

}  // namespace brivel
