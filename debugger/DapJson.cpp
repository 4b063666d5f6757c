// JSON helpers of the debug protocol.
#include "debugger/DapJson.h"

#include <cstdio>

namespace debugger {

namespace {

// The length of the UTF-8 sequence at `i`, or 0 when it is not a valid one.
size_t utf8Length(const std::string& s, size_t i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 0xE2 >> 4 is 14, so 3 bytes. A stray continuation
    // byte such as 0x80 matches no case and gives 0, as does a sequence cut off by the end of the
    // string.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

} // namespace

// Returns a complete JSON string literal, surrounding quotes included, so callers must not add
// their own.
std::string quote(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Each `continue` here moves on the for loop, so only bytes without a short escape reach
        // the code below.
        switch (c) {
        case '"': out += "\\\""; ++i; continue;
        case '\\': out += "\\\\"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        default: break;
        }
        if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++i;
            continue;
        }
        size_t n = utf8Length(text, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    out += '"';
    return out;
}

// A null object gives null, so nested lookups can be chained without checking each step.
const json::Object* objectAt(const json::Object* object, const char* key)
{
    const json::Value* value = object ? object->getValue(key) : nullptr;
    return value && value->type() == json::kObject ? static_cast<const json::Object*>(value) : nullptr;
}

const json::Array* arrayAt(const json::Object* object, const char* key)
{
    const json::Value* value = object ? object->getValue(key) : nullptr;
    return value && value->type() == json::kArray ? static_cast<const json::Array*>(value) : nullptr;
}

// A value of another type yields the fallback just as a missing key does; nothing is converted to
// text.
std::string stringAt(const json::Object* object, const char* key, const std::string& fallback)
{
    const json::Value* value = object ? object->getValue(key) : nullptr;
    return value && value->type() == json::kString ? static_cast<const json::String*>(value)->ref() : fallback;
}

long long integerAt(const json::Object* object, const char* key, long long fallback)
{
    const json::Value* value = object ? object->getValue(key) : nullptr;
    if (!value)
        return fallback;
    switch (value->type()) {
    case json::kInteger: return static_cast<const json::Integer*>(value)->value;
    case json::kBigInteger: return static_cast<const json::BigInteger*>(value)->value;
    // The cast drops the fraction, so 2.9 becomes 2.
    case json::kDouble: return static_cast<long long>(static_cast<const json::Double*>(value)->value());
    default: return fallback;
    }
}

bool boolAt(const json::Object* object, const char* key, bool fallback)
{
    const json::Value* value = object ? object->getValue(key) : nullptr;
    return value && value->type() == json::kBool ? static_cast<const json::Bool*>(value)->value : fallback;
}

// Ignores the value's type, so this can be true while a typed getter still returns its fallback.
bool hasKey(const json::Object* object, const char* key)
{
    return object && object->hasValue(key);
}

} // namespace debugger
