// A small JSON document model (one heap node per value, containers own their children) and a
// non-recursive stream parser. Used by the animation library to read animation description files.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace json {

// The kind tag of every node, stored as a 32-bit integer.
enum ValueType : int32_t {
    kObject = 0,
    kArray = 1,
    kDouble = 2,
    kInteger = 3,
    kBigInteger = 4,
    kString = 5,
    kBool = 6,
    kNull = 7,
};

class Value {
public:
    explicit Value(ValueType type) : type_(type) {}
    Value(const Value& other) : type_(other.type_) {}
    virtual ~Value() = default;

    ValueType type() const { return type_; }

    // A new deep copy, owned by the caller.
    virtual Value* clone() const = 0;

private:
    Value& operator=(const Value&) = delete;
    ValueType type_;
};

// Tree helpers that walk with an explicit work list, so that deep documents are freed and copied
// without deep recursion. Internal to the library.
void destroyChildren(std::vector<Value*>& pending);
void copyChildren(const Value& source, Value& target);

class Array : public Value {
public:
    class iterator {
    public:
        explicit iterator(std::vector<Value*>::iterator pos) : pos_(pos) {}
        Value* operator*() const { return *pos_; }
        iterator& operator++()
        {
            ++pos_;
            return *this;
        }
        bool operator!=(const iterator& other) const { return pos_ != other.pos_; }

    private:
        std::vector<Value*>::iterator pos_;
    };

    Array() : Value(kArray) {}
    Array(const Array& other);
    Array& operator=(const Array& other);
    ~Array() override;

    void swap(Array& other) { values_.swap(other.values_); }

    // Appends a clone; the caller keeps `value`.
    void pushBack(const Value* value);
    // Appends `value` itself; the array owns it from now on.
    void pushBackTake(Value* value) { values_.push_back(value); }

    bool empty() const { return values_.empty(); }
    size_t size() const { return values_.size(); }
    Value* at(size_t index) const { return values_[index]; }

    iterator begin() { return iterator(values_.begin()); }
    iterator end() { return iterator(values_.end()); }

    Value* clone() const override { return new Array(*this); }

private:
    friend void destroyChildren(std::vector<Value*>& pending);
    friend void copyChildren(const Value& source, Value& target);
    std::vector<Value*> values_;
};

class Object : public Value {
public:
    using Map = std::map<std::string, Value*>;

    Object() : Value(kObject) {}
    Object(const Object& other);
    Object& operator=(const Object& other);
    ~Object() override;

    void swap(Object& other) { values_.swap(other.values_); }

    // The value stored under `key`, or null when the key is absent.
    Value* getValue(const std::string& key);
    const Value* getValue(const std::string& key) const;
    bool hasValue(const std::string& key) const { return values_.count(key) != 0; }

    // Stores a clone of `value` under `key` (replacing and deleting an earlier value).
    void setValue(const std::string& key, const Value* value);
    void setValue(const std::string& key, const Value& value) { setValue(key, &value); }
    // Stores `value` itself and takes ownership; an earlier value under `key` is deleted.
    void takeValue(const std::string& key, Value* value);
    void takeValue(std::string&& key, Value* value);
    // Deletes the value under `key` and erases the entry; nothing happens for an absent key.
    void removeValue(const std::string& key);

    bool empty() const { return values_.empty(); }
    size_t size() const { return values_.size(); }
    Map::const_iterator begin() const { return values_.begin(); }
    Map::const_iterator end() const { return values_.end(); }

    Value* clone() const override { return new Object(*this); }

private:
    friend void destroyChildren(std::vector<Value*>& pending);
    friend void copyChildren(const Value& source, Value& target);
    Map values_;
};

class Double : public Value {
public:
    explicit Double(double value) : Value(kDouble), value_(value) {}
    Double(const Double& other) = default;
    double value() const { return value_; }
    void set(double value) { value_ = value; }
    Value* clone() const override { return new Double(*this); }

private:
    double value_;
};

class Integer : public Value {
public:
    explicit Integer(int v) : Value(kInteger), value(v) {}
    Integer(const Integer& other) = default;
    Value* clone() const override { return new Integer(*this); }

    int value;
};

class BigInteger : public Value {
public:
    explicit BigInteger(long long v) : Value(kBigInteger), value(v) {}
    BigInteger(const BigInteger& other) = default;
    Value* clone() const override { return new BigInteger(*this); }

    long long value;
};

class String : public Value {
public:
    explicit String(const std::string& value) : Value(kString), value_(value) {}
    explicit String(std::string&& value) : Value(kString), value_(std::move(value)) {}
    String(const String& other) = default;
    std::string value() const { return value_; }
    // The stored bytes without a copy.
    const std::string& ref() const { return value_; }
    Value* clone() const override { return new String(*this); }

private:
    std::string value_;
};

class Bool : public Value {
public:
    explicit Bool(bool v) : Value(kBool), value(v) {}
    Bool(const Bool& other) = default;
    Value* clone() const override { return new Bool(*this); }

    bool value;
};

class Null : public Value {
public:
    Null() : Value(kNull) {}
    Null(const Null& other) = default;
    Value* clone() const override { return new Null(*this); }
};

// Parses one JSON object or array from the stream and returns it (owned by the caller). Reading
// stops right after the root's closing bracket. Text that breaks the grammar (including input that
// ends early) gives null; everything built so far is freed.
Value* parse(std::istream& in);
// The same over an in-memory copy-free stream of `text`.
Value* parse(const std::string& text);
// The same over `length` bytes at `data`.
Value* parse(const char* data, size_t length);

} // namespace json
