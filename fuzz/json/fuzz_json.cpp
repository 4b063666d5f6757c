// Fuzzes json::parse: any bytes must give a tree or null without a crash, leak or over-read, and a
// tree must survive cloning and a write-and-parse-again round trip unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "animation/json.h"

namespace {

// Writes a tree back as text of the parser's own grammar. Doubles are not compared (their text
// forms are not all expressible without a signed exponent), so they are written as 0.5.
void writeString(const std::string& s, std::string& out)
{
    out += '"';
    for (char c : s) {
        // Only the quote and the backslash get an escape; every other byte, control characters
        // included, goes out raw, and the parser has to take it back unchanged.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

void write(const json::Value* v, std::string& out)
{
    switch (v->type()) {
    case json::kObject: {
        out += '{';
        bool first = true;
        for (const auto& [key, child] : *static_cast<const json::Object*>(v)) {
            if (!first)
                out += ',';
            first = false;
            writeString(key, out);
            out += ':';
            write(child, out);
        }
        out += '}';
        break;
    }
    case json::kArray: {
        out += '[';
        // The loop only reads; the cast lifts const for the iteration and nothing in the array
        // changes.
        auto* a = const_cast<json::Array*>(static_cast<const json::Array*>(v));
        bool first = true;
        for (json::Value* child : *a) {
            if (!first)
                out += ',';
            first = false;
            write(child, out);
        }
        out += ']';
        break;
    }
    case json::kDouble: out += "0.5"; break;
    // Integers and big integers are both written as plain digits, yet same compares types first,
    // so the parser must choose the same kind again when it reads the digits back.
    case json::kInteger: out += std::to_string(static_cast<const json::Integer*>(v)->value); break;
    case json::kBigInteger: out += std::to_string(static_cast<const json::BigInteger*>(v)->value); break;
    case json::kString: writeString(static_cast<const json::String*>(v)->ref(), out); break;
    case json::kBool: out += static_cast<const json::Bool*>(v)->value ? "true" : "false"; break;
    case json::kNull: out += "null"; break;
    }
}

// Walks two trees in step. The type check comes first because the casts below rely on it, and the
// size checks keep the second iterator or index from running past its end. Object members are
// compared pairwise in iteration order, so key order counts as well.
bool same(const json::Value* a, const json::Value* b)
{
    if (a->type() != b->type())
        return false;
    switch (a->type()) {
    case json::kObject: {
        auto* x = static_cast<const json::Object*>(a);
        auto* y = static_cast<const json::Object*>(b);
        if (x->size() != y->size())
            return false;
        for (auto ix = x->begin(), iy = y->begin(); ix != x->end(); ++ix, ++iy)
            if (ix->first != iy->first || !same(ix->second, iy->second))
                return false;
        return true;
    }
    case json::kArray: {
        auto* x = static_cast<const json::Array*>(a);
        auto* y = static_cast<const json::Array*>(b);
        if (x->size() != y->size())
            return false;
        for (size_t i = 0; i < x->size(); ++i)
            if (!same(x->at(i), y->at(i)))
                return false;
        return true;
    }
    // Only the type has to agree: 3.25 is written as 0.5 and must still match after parsing again.
    case json::kDouble: return true;
    case json::kInteger: return static_cast<const json::Integer*>(a)->value == static_cast<const json::Integer*>(b)->value;
    case json::kBigInteger:
        return static_cast<const json::BigInteger*>(a)->value == static_cast<const json::BigInteger*>(b)->value;
    case json::kString: return static_cast<const json::String*>(a)->ref() == static_cast<const json::String*>(b)->ref();
    case json::kBool: return static_cast<const json::Bool*>(a)->value == static_cast<const json::Bool*>(b)->value;
    case json::kNull: return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    // The fuzzer's bytes carry no terminating zero, so parse has to stop at size.
    json::Value* root = json::parse(text, size);

    // The istream form over a standard string stream must agree with the copy-free form.
    std::istringstream stream(std::string(text, size));
    json::Value* again = json::parse(stream);
    // Both forms must accept or both refuse. This also has to come before same, which dereferences
    // both trees.
    if ((root == nullptr) != (again == nullptr))
        std::abort();

    if (root) {
        if (!same(root, again))
            std::abort();
        json::Value* copy = root->clone();
        // The original goes before the copy is used, so a clone that still pointed into it would
        // show up as a use after free.
        delete root;
        std::string written;
        write(copy, written);
        json::Value* reparsed = json::parse(written);
        if (!reparsed || !same(copy, reparsed))
            std::abort();
        delete reparsed;
        delete copy;
    }
    // When the input was refused this is null, and deleting null does nothing.
    delete again;
    return 0;
}
