// Engine containers of objects: the array, the dictionary with string keys, and the string object.
// Containers retain what they hold and release it when it leaves.
#pragma once

#include "engine/base/Object.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

// A capacity given when a container is made is a hint (from a script it may be anything up to
// 2^32 - 1): at most this many slots are reserved up front; containers still grow as needed.
constexpr unsigned kMaxReservedCapacity = 4096;

class String : public Object {
public:
    // Returns an autoreleased string object.
    static String* create(const std::string& text);
    explicit String(std::string text = "") : text_(std::move(text)) {}

    const char* getCString() const { return text_.c_str(); }
    const std::string& str() const { return text_; }
    unsigned length() const { return static_cast<unsigned>(text_.size()); }
    int intValue() const;
    float floatValue() const;
    double doubleValue() const;
    // "true", "yes" and non-zero numbers are true.
    bool boolValue() const;
    bool isEqual(const Object* other) const;

private:
    std::string text_;
};

class Array : public Object {
public:
    // Return autoreleased arrays.
    static Array* create();
    static Array* createWithCapacity(unsigned capacity);

    Array() = default;
    ~Array() override;
    bool init() { return true; }
    bool initWithCapacity(unsigned capacity);

    unsigned count() const { return static_cast<unsigned>(objects_.size()); }
    // Null when the index is out of range.
    Object* objectAtIndex(unsigned index) const;
    Object* lastObject() const;
    bool containsObject(const Object* object) const;
    // UINT_MAX when absent.
    unsigned indexOfObject(const Object* object) const;

    void addObject(Object* object);
    void insertObject(Object* object, unsigned index);
    void removeObject(Object* object);
    void removeObjectAtIndex(unsigned index);
    void removeLastObject();
    void removeAllObjects();
    void exchangeObjectAtIndex(unsigned a, unsigned b);

    const std::vector<Object*>& data() const { return objects_; }

private:
    std::vector<Object*> objects_;
};

class Dictionary : public Object {
public:
    // Returns an autoreleased dictionary.
    static Dictionary* create();
    Dictionary() = default;
    ~Dictionary() override;
    bool init() { return true; }

    unsigned count() const { return static_cast<unsigned>(objects_.size()); }
    // Replaces (and releases) an object already stored under the key.
    void setObject(Object* object, const std::string& key);
    Object* objectForKey(const std::string& key) const;
    // The object as a string object, or null when it is absent or another kind.
    const String* valueForKey(const std::string& key) const;
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();
    // The keys, in sorted order, as an autoreleased array of string objects.
    Array* allKeys() const;

    const std::map<std::string, Object*>& data() const { return objects_; }

private:
    std::map<std::string, Object*> objects_;
};

} // namespace engine
