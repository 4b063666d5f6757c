// JSON document nodes and the explicit-stack parser.
#include "animation/json.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <new>
#include <stack>
#include <streambuf>

#include <fast_float/fast_float.h>

#include "util/utf8.h"

namespace json {

// ---- tree helpers ----

void destroyChildren(std::vector<Value*>& pending)
{
    while (!pending.empty()) {
        Value* v = pending.back();
        pending.pop_back();
        if (!v)
            continue;
        // Move a container's children to the work list first, so its own destructor finds it empty.
        if (v->type() == kArray) {
            auto& children = static_cast<Array*>(v)->values_;
            pending.insert(pending.end(), children.rbegin(), children.rend());
            children.clear();
        } else if (v->type() == kObject) {
            auto& children = static_cast<Object*>(v)->values_;
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                pending.push_back(it->second);
            children.clear();
        }
        delete v;
    }
}

void copyChildren(const Value& source, Value& target)
{
    // Pairs of (container to read, container to fill); nested containers are added empty and queued.
    std::vector<std::pair<const Value*, Value*>> work{{&source, &target}};
    auto copyOne = [&work](const Value* child) -> Value* {
        if (!child)
            return nullptr;
        Value* made;
        if (child->type() == kArray)
            made = new Array();
        else if (child->type() == kObject)
            made = new Object();
        else
            return child->clone();
        work.emplace_back(child, made);
        return made;
    };
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        if (from->type() == kArray) {
            auto& dst = static_cast<Array*>(to)->values_;
            const auto& src = static_cast<const Array*>(from)->values_;
            dst.reserve(src.size());
            for (const Value* child : src)
                dst.push_back(copyOne(child));
        } else {
            auto& dst = static_cast<Object*>(to)->values_;
            for (const auto& [key, child] : static_cast<const Object*>(from)->values_)
                dst.emplace_hint(dst.end(), key, copyOne(child));
        }
    }
}

// ---- Array ----

Array::Array(const Array& other) : Value(other)
{
    copyChildren(other, *this);
}

Array& Array::operator=(const Array& other)
{
    if (&other != this) {
        Array copy(other);
        swap(copy);
    }
    return *this;
}

Array::~Array()
{
    std::vector<Value*> pending(values_.rbegin(), values_.rend());
    values_.clear();
    destroyChildren(pending);
}

void Array::pushBack(const Value* value)
{
    values_.push_back(value ? value->clone() : nullptr);
}

// ---- Object ----

Object::Object(const Object& other) : Value(other)
{
    copyChildren(other, *this);
}

Object& Object::operator=(const Object& other)
{
    if (&other != this) {
        Object copy(other);
        swap(copy);
    }
    return *this;
}

Object::~Object()
{
    std::vector<Value*> pending;
    pending.reserve(values_.size());
    for (auto it = values_.rbegin(); it != values_.rend(); ++it)
        pending.push_back(it->second);
    values_.clear();
    destroyChildren(pending);
}

Value* Object::getValue(const std::string& key)
{
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second;
}

const Value* Object::getValue(const std::string& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second;
}

void Object::setValue(const std::string& key, const Value* value)
{
    takeValue(key, value ? value->clone() : nullptr);
}

void Object::takeValue(const std::string& key, Value* value)
{
    takeValue(std::string(key), value);
}

void Object::takeValue(std::string&& key, Value* value)
{
    auto [it, inserted] = values_.try_emplace(std::move(key), value);
    if (!inserted) {
        Value* old = it->second;
        it->second = value;
        if (old && old != value) {
            std::vector<Value*> pending{old};
            destroyChildren(pending);
        }
    }
}

void Object::removeValue(const std::string& key)
{
    auto it = values_.find(key);
    if (it == values_.end())
        return;
    std::vector<Value*> pending{it->second};
    values_.erase(it);
    destroyChildren(pending);
}

// ---- parser ----
//
// Every reader works on the stream buffer with one character of look-ahead (sgetc peeks, sbumpc
// consumes) and returns false when the text breaks the grammar or ends early. On failure the caller
// frees whatever it built; nothing is half-owned.

namespace {

using Traits = std::char_traits<char>;
constexpr int kEof = Traits::eof();

inline int checked_stream_get(std::streambuf& in)
{
    return in.sbumpc();
}

inline bool try_to_read(std::streambuf& in, char c)
{
    if (in.sgetc() != Traits::to_int_type(c))
        return false;
    in.sbumpc();
    return true;
}

// Consumes as many characters as `word` has; true only when they spell it.
bool read_string(std::streambuf& in, const char* word)
{
    bool same = true;
    for (const char* p = word; *p; ++p) {
        int c = in.sbumpc();
        if (c == kEof)
            return false;
        if (c != Traits::to_int_type(*p))
            same = false;
    }
    return same;
}

inline void eat_whitespace(std::streambuf& in)
{
    for (;;) {
        int c = in.sgetc();
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return;
        in.sbumpc();
    }
}

// A growable text buffer that stays on the stack for ordinary number lengths.
class NumberText {
public:
    void push(char c)
    {
        if (size_ < sizeof(small_)) {
            small_[size_++] = c;
            return;
        }
        if (big_.empty())
            big_.assign(small_, size_);
        big_ += c;
        ++size_;
    }
    const char* begin() const { return big_.empty() ? small_ : big_.data(); }
    const char* end() const { return begin() + size_; }
    std::string str() const { return std::string(begin(), end()); }

private:
    char small_[48];
    size_t size_ = 0;
    std::string big_;
};

void read_digits_from_stream(std::streambuf& in, NumberText& text)
{
    for (;;) {
        int c = in.sgetc();
        if (c < '0' || c > '9')
            return;
        text.push(static_cast<char>(in.sbumpc()));
    }
}

// Digits of the integer part: a lone leading zero, or a first character and the digits after it.
bool read_integer_digits(std::streambuf& in, NumberText& text)
{
    int c = in.sgetc();
    if (c == kEof)
        return false;
    text.push(static_cast<char>(in.sbumpc()));
    if (c != '0')
        read_digits_from_stream(in, text);
    return true;
}

Value* read_json_numeric(std::streambuf& in)
{
    NumberText text;
    bool integral = true;
    if (try_to_read(in, '-'))
        text.push('-');
    if (!read_integer_digits(in, text))
        return nullptr;
    if (try_to_read(in, '.')) {
        integral = false;
        text.push('.');
        read_digits_from_stream(in, text);
    }
    int c = in.sgetc();
    if (c == 'e' || c == 'E') {
        in.sbumpc();
        integral = false;
        text.push('e');
        read_digits_from_stream(in, text);
    }

    const char* b = text.begin();
    const char* e = text.end();
    long long integer = 0;
    std::from_chars_result asInteger{b, std::errc::invalid_argument};
    if (integral)
        asInteger = std::from_chars(b, e, integer);
    if (asInteger.ec == std::errc() && asInteger.ptr == e) {
        if (integer >= INT32_MIN && integer <= INT32_MAX)
            return new Integer(static_cast<int>(integer));
        return new BigInteger(integer);
    }
    // Fractions, exponents, and integers beyond the 64-bit range become doubles: the nearest one
    // (round half to even), whatever the locale; a magnitude beyond the largest finite double gives
    // infinity, one below the smallest denormal gives zero.
    double d = 0;
    auto asDouble = fast_float::from_chars(b, e, d);
    if (asDouble.ec == std::errc() && asDouble.ptr == e)
        return new Double(d);
    return nullptr;
}

inline int hex_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly four hex digits; false for fewer or for any other character.
bool read_four_hex_digits(std::streambuf& in, uint32_t& out)
{
    out = 0;
    for (int i = 0; i < 4; ++i) {
        int v = hex_value(in.sbumpc());
        if (v < 0)
            return false;
        out = (out << 4) | static_cast<uint32_t>(v);
    }
    return true;
}

bool read_unicode_escape(std::streambuf& in, std::string& out)
{
    uint32_t u1;
    if (!read_four_hex_digits(in, u1))
        return false;
    switch (is_surrogate_pair(static_cast<uint16_t>(u1))) {
    case 0:
        out += to_utf8(u1);
        return true;
    case 1: {
        // A lead surrogate must be followed by "\u" and a trail surrogate.
        uint32_t u2;
        if (!read_string(in, "\\u") || !read_four_hex_digits(in, u2))
            return false;
        if (is_surrogate_pair(static_cast<uint16_t>(u2)) != 2)
            return false;
        out += to_utf8(decode_surrogate_pair(static_cast<uint16_t>(u1), static_cast<uint16_t>(u2)));
        return true;
    }
    default:
        return true; // a lone trail surrogate appends nothing
    }
}

bool read_json_string_basic(std::streambuf& in, std::string& out)
{
    if (checked_stream_get(in) != '"')
        return false;
    for (;;) {
        int c = checked_stream_get(in);
        if (c == kEof)
            return false;
        if (c == '"')
            return true;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        int e = checked_stream_get(in);
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u':
            if (!read_unicode_escape(in, out))
                return false;
            break;
        case kEof: return false;
        default: break; // an unknown escape drops both characters
        }
    }
}

Value* read_json_object_or_array(std::streambuf& in)
{
    int c = in.sgetc();
    Value* made;
    if (c == '[')
        made = new Array();
    else if (c == '{')
        made = new Object();
    else
        return nullptr;
    in.sbumpc();
    eat_whitespace(in);
    return made;
}

Value* read_json_value(std::streambuf& in)
{
    int c = in.sgetc();
    switch (c) {
    case 'n':
        return read_string(in, "null") ? new Null() : nullptr;
    case 't':
        return read_string(in, "true") ? new Bool(true) : nullptr;
    case 'f':
        return read_string(in, "false") ? new Bool(false) : nullptr;
    case '"': {
        std::string s;
        if (!read_json_string_basic(in, s))
            return nullptr;
        return new String(std::move(s));
    }
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        return read_json_numeric(in);
    default:
        return read_json_object_or_array(in);
    }
}

using Stack = std::stack<Value*, std::deque<Value*>>;

// One step of the parse: closes the container on top of the stack, or reads its next element.
bool parse_item(std::streambuf& in, Stack& stack)
{
    Value* top = stack.top();
    const bool isArray = top->type() == kArray;
    int c = in.sgetc();
    if ((isArray && c == ']') || (!isArray && c == '}')) {
        in.sbumpc();
        stack.pop();
        if (!stack.empty())
            eat_whitespace(in);
        return true;
    }

    const bool hasElements =
        isArray ? !static_cast<Array*>(top)->empty() : !static_cast<Object*>(top)->empty();
    if (hasElements) {
        if (checked_stream_get(in) != ',')
            return false;
        eat_whitespace(in);
    }

    std::string key;
    if (!isArray) {
        if (!read_json_string_basic(in, key))
            return false;
        eat_whitespace(in);
        if (checked_stream_get(in) != ':')
            return false;
        eat_whitespace(in);
    }

    Value* value = read_json_value(in);
    if (!value)
        return false;
    // The container owns the value from here on, so a later failure frees it with the tree.
    if (isArray)
        static_cast<Array*>(top)->pushBackTake(value);
    else
        static_cast<Object*>(top)->takeValue(std::move(key), value);
    if (value->type() == kArray || value->type() == kObject)
        stack.push(value);
    eat_whitespace(in);
    return true;
}

// A read-only stream buffer over bytes that the caller keeps alive; nothing is copied.
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(const char* data, size_t length)
    {
        char* p = const_cast<char*>(data); // never written: no put area, no writing put-back
        setg(p, p, p + length);
    }
};

} // namespace

Value* parse(std::istream& stream)
{
    std::streambuf* buffer = stream.rdbuf();
    if (!buffer)
        return nullptr;
    std::streambuf& in = *buffer;

    eat_whitespace(in);
    Value* root = read_json_object_or_array(in);
    if (!root)
        return nullptr;
    // Out of memory is a failed parse too: nothing is thrown to the caller.
    try {
        Stack stack;
        stack.push(root);
        while (!stack.empty()) {
            if (!parse_item(in, stack)) {
                delete root; // owns every node made so far
                return nullptr;
            }
        }
    } catch (const std::bad_alloc&) {
        delete root;
        return nullptr;
    }
    return root;
}

Value* parse(const char* data, size_t length)
{
    MemoryBuffer buffer(data ? data : "", data ? length : 0);
    std::istream in(&buffer);
    return parse(in);
}

Value* parse(const std::string& text)
{
    return parse(text.data(), text.size());
}

} // namespace json
