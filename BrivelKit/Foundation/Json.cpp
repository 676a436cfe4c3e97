/*
 * Implements the JSON layer over nlohmann::json. Encoding walks the value tree by hand
 * (writeValue, writeString) to give the canonical text, replacing bytes that are not UTF-8. The
 * limited encode first walks the tree with the same counts the limited reader keeps, so whatever
 * it writes parses back within those limits. Reading either calls nlohmann's parser or drives its
 * SAX interface through LimitedDocumentBuilder, which counts as it goes and throws at the first
 * limit passed. nlohmann's own errors are rethrown as JsonDecodingError with their message kept.
 */
#include "Json.h"

#include "NumberFormat.h"

#include <array>
#include <limits>

namespace brivel {

std::string JsonWriter::formatDouble(double value) { return NumberFormat::shortest(value); }

namespace json {

// Every decoding failure in this layer throws this one type, so callers catch a single error.
void fail(std::string_view message) { throw JsonDecodingError(std::string(message)); }

std::string_view typeName(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    default: return "something else";
    }
}

std::int64_t decodeInt64(const Json& j) {
    if (j.is_number_integer()) {
        // nlohmann counts an unsigned value as an integer too, so this case is taken first; values
        // of 2^63 and above cannot fit in int64.
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                fail("the integer " + std::to_string(u) + " is out of the 64-bit range");
            return static_cast<std::int64_t>(u);
        }
        return j.get<std::int64_t>();
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // 2^63 is the first double past int64's range.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        // An integral double past the range, such as 1e19, gets the range message; any other, such
        // as 1.5, gets the type message.
        if (std::isfinite(d) && std::trunc(d) == d)
            fail("the integer " + JsonWriter::formatDouble(d) + " is out of the 64-bit range");
        fail("expected an integer, found " + JsonWriter::formatDouble(d));
    }
    // Anything that is not a number is named: a string gives "expected an integer, found a
    // string".
    fail(std::string("expected an integer, found ") + std::string(typeName(j)));
}

}  // namespace json

namespace {

// The length of the well-formed UTF-8 sequence that starts at s[i], or 0 when
// the bytes there are not one (a stray continuation byte, a truncated or
// overlong sequence, a surrogate, or a value past U+10FFFF).
std::size_t utf8SequenceLength(const std::string& s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // The length is checked against the end before any continuation byte is read, so a sequence
    // cut off by the end of the string counts as malformed.
    if (i + length > s.size()) return 0;
    // Only the second byte has a narrowed range: E0 80 80, an overlong form, fails here because
    // 0x80 is below 0xA0.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

// Text from outside (a window title in a legacy encoding, say) may hold bytes
// that are not UTF-8; each such byte is written as U+FFFD, so a document is
// always valid JSON that reads back.
void writeString(std::string& out, const std::string& s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(s, i);
            // Only the bad lead byte is replaced; the loop resumes at the next byte, so each stray
            // continuation byte after it gets its own replacement.
            if (length == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(s, i, length);
                // Skips the sequence's remaining bytes; the loop's ++i steps past the last one.
                i += length - 1;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        // The slash is escaped for the canonical form, although JSON does not require it.
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void writeValue(std::string& out, const Json& j) {
    switch (j.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; break;
    // Integers go through to_string, so they never gain a decimal point or an exponent.
    case Json::value_t::number_integer: out += std::to_string(j.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(j.get<std::uint64_t>()); break;
    case Json::value_t::number_float: {
        const double d = j.get<double>();
        // The throw leaves the partly built text unused, since encode returns out only when the
        // walk completes.
        if (!std::isfinite(d)) throw JsonEncodingError("cannot encode a non-finite number");
        out += JsonWriter::formatDouble(d);
        break;
    }
    case Json::value_t::string: writeString(out, j.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const Json& item : j) {
            if (!first) out.push_back(',');
            first = false;
            writeValue(out, item);
        }
        out.push_back(']');
        break;
    }
    case Json::value_t::object: {
        // nlohmann's object is a std::map: keys are already in ascending byte order.
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : j.items()) {
            if (!first) out.push_back(',');
            first = false;
            writeString(out, key);
            out.push_back(':');
            writeValue(out, item);
        }
        out.push_back('}');
        break;
    }
    default: throw JsonEncodingError("cannot encode a binary or discarded value");
    }
}

}  // namespace

std::string JsonWriter::encode(const Json& value) {
    std::string out;
    writeValue(out, value);
    return out;
}

namespace {

// Counts as LimitedDocumentBuilder counts while reading.
void checkWithin(const Json& value, const JsonLimits& limits, std::size_t depth, std::size_t& values) {
    const auto fail = [](const std::string& why) { throw JsonEncodingError(why); };
    // Every value counts once, containers included, and keys do not, matching the builder's calls
    // to value().
    if (++values > limits.maximumValues)
        fail("the document would hold more than " + std::to_string(limits.maximumValues) + " values");
    if (value.is_string() && value.get_ref<const std::string&>().size() > limits.maximumStringBytes)
        fail("a text would be longer than " + std::to_string(limits.maximumStringBytes) + " bytes");
    if (!value.is_object() && !value.is_array()) return;
    // Depth is checked only for arrays and objects, and the outermost one is at depth 1:
    // maximumDepth 1 allows [1,2] but not [[1]].
    if (depth + 1 > limits.maximumDepth)
        fail("arrays and objects would be nested more than " + std::to_string(limits.maximumDepth) + " deep");
    if (value.is_object())
        for (const auto& [key, item] : value.items()) {
            if (key.size() > limits.maximumStringBytes)
                fail("a key would be longer than " + std::to_string(limits.maximumStringBytes) + " bytes");
            checkWithin(item, limits, depth + 1, values);
        }
    else
        for (const Json& item : value) checkWithin(item, limits, depth + 1, values);
}

}  // namespace

std::string JsonWriter::encode(const Json& value, const JsonLimits& limits) {
    std::size_t values = 0;
    // The whole tree is checked before any text is made, so a value past a limit produces no
    // output.
    checkWithin(value, limits, 0, values);
    return encode(value);
}

Json JsonReader::parse(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw JsonDecodingError(std::string("malformed JSON: ") + e.what());
    }
}

namespace {

// Builds the document as the plain parser does, counting on the way and
// stopping at the first limit passed, before the rest of the text costs anything.
class LimitedDocumentBuilder {
public:
    // The inner builder is created with exceptions allowed, so its own parse errors throw instead
    // of returning false.
    LimitedDocumentBuilder(Json& result, const JsonLimits& limits) : builder(result, true), limits(limits) {}

    // Each scalar is counted before it is stored; a limit passed throws from value(), so no more
    // of the text is parsed.
    bool null() { return value() && builder.null(); }
    bool boolean(bool v) { return value() && builder.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return value() && builder.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value() && builder.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& text) { return value() && builder.number_float(v, text); }
    bool string(Json::string_t& v) { return value() && within(v) && builder.string(v); }
    bool binary(Json::binary_t& v) { return value() && builder.binary(v); }
    // A container first adds one level of depth, then counts as one value.
    bool start_object(std::size_t size) { return open() && builder.start_object(size); }
    // Keys are length-checked but not counted as values.
    bool key(Json::string_t& k) { return within(k) && builder.key(k); }
    // Closing a container returns its level, so depth is always the nesting at the current
    // position.
    bool end_object() {
        --depth;
        return builder.end_object();
    }
    bool start_array(std::size_t size) { return open() && builder.start_array(size); }
    bool end_array() {
        --depth;
        return builder.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return builder.parse_error(position, token, error);
    }

private:
    bool value() {
        if (++values > limits.maximumValues)
            json::fail("the document holds more than " + std::to_string(limits.maximumValues) + " values");
        return true;
    }
    bool open() {
        if (++depth > limits.maximumDepth)
            json::fail("arrays and objects are nested more than " + std::to_string(limits.maximumDepth) + " deep");
        return value();
    }
    bool within(const Json::string_t& text) const {
        if (text.size() > limits.maximumStringBytes)
            json::fail("a text is longer than " + std::to_string(limits.maximumStringBytes) + " bytes");
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> builder;
    // Held by reference: the limits must outlive the builder, which the enclosing parse call
    // ensures.
    const JsonLimits& limits;
    std::size_t depth = 0;
    std::size_t values = 0;
};

}  // namespace

Json JsonReader::parse(std::string_view text, const JsonLimits& limits) {
    Json result;
    LimitedDocumentBuilder builder(result, limits);
    try {
        // A limit failure throws JsonDecodingError, which is not an nlohmann exception, so it
        // passes the catch below with its limit message intact.
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& e) {
        throw JsonDecodingError(std::string("malformed JSON: ") + e.what());
    }
    return result;
}

}  // namespace brivel
