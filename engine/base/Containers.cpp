// The engine containers.
#include "engine/base/Containers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <strings.h>

namespace engine {

// Implements a string object with number parsing, a growable array and a string-keyed dictionary
// over standard containers that hold raw pointers. Since those pointers own nothing themselves,
// each array slot and dictionary entry stands for one retain, taken on entry and given back on
// removal or destruction. Removal detaches the pointer before releasing it, because a release may
// destroy the object and run code that reaches back into the container.
String* String::create(const std::string& text)
{
    return createWith<String>([&](String* s) {
        s->text_ = text;
        return true;
    });
}

int String::intValue() const
{
    // Parses the leading number only: "12px" gives 12, and text without one gives 0.
    return std::atoi(text_.c_str());
}

float String::floatValue() const
{
    return std::strtof(text_.c_str(), nullptr);
}

double String::doubleValue() const
{
    return std::strtod(text_.c_str(), nullptr);
}

bool String::boolValue() const
{
    if (strcasecmp(text_.c_str(), "true") == 0 || strcasecmp(text_.c_str(), "yes") == 0)
        return true;
    // Other text counts by its leading number, so "0.5" is true while "0" and "abc" are false.
    return doubleValue() != 0;
}

bool String::isEqual(const Object* other) const
{
    auto* s = dynamic_cast<const String*>(other);
    // A null or non-string argument fails the cast and compares unequal.
    return s && s->text_ == text_;
}

Array* Array::create()
{
    return createAutoreleased<Array>();
}

Array* Array::createWithCapacity(unsigned capacity)
{
    return createWith<Array>([&](Array* array) {
        array->initWithCapacity(capacity);
        return true;
    });
}

bool Array::initWithCapacity(unsigned capacity)
{
    objects_.reserve(std::min(capacity, kMaxReservedCapacity));
    return true;
}

Array::~Array()
{
    removeAllObjects();
}

Object* Array::objectAtIndex(unsigned index) const
{
    return index < objects_.size() ? objects_[index] : nullptr;
}

Object* Array::lastObject() const
{
    return objects_.empty() ? nullptr : objects_.back();
}

bool Array::containsObject(const Object* object) const
{
    return indexOfObject(object) != UINT_MAX;
}

unsigned Array::indexOfObject(const Object* object) const
{
    // Matches by address, not isEqual, so two strings with the same text are different elements;
    // the first match wins.
    auto it = std::find(objects_.begin(), objects_.end(), object);
    return it == objects_.end() ? UINT_MAX : static_cast<unsigned>(it - objects_.begin());
}

void Array::addObject(Object* object)
{
    if (!object)
        return;
    object->retain();
    objects_.push_back(object);
}

void Array::insertObject(Object* object, unsigned index)
{
    if (!object)
        return;
    object->retain();
    // An index past the end appends: with 3 elements, index 10 becomes 3.
    objects_.insert(objects_.begin() + std::min<size_t>(index, objects_.size()), object);
}

void Array::removeObject(Object* object)
{
    // Drops one occurrence; an object added twice stays in its later slot, with that slot's
    // retain.
    unsigned index = indexOfObject(object);
    if (index != UINT_MAX)
        removeObjectAtIndex(index);
}

void Array::removeObjectAtIndex(unsigned index)
{
    if (index >= objects_.size())
        return;
    Object* object = objects_[index];
    objects_.erase(objects_.begin() + index);
    object->release();
}

void Array::removeLastObject()
{
    if (!objects_.empty())
        removeObjectAtIndex(count() - 1);
}

void Array::removeAllObjects()
{
    // The array is already empty when the releases run, so anything they add goes into the fresh
    // vector and does not disturb this loop.
    std::vector<Object*> objects;
    objects.swap(objects_);
    for (Object* object : objects)
        object->release();
}

void Array::exchangeObjectAtIndex(unsigned a, unsigned b)
{
    if (a < objects_.size() && b < objects_.size())
        std::swap(objects_[a], objects_[b]);
}

Dictionary* Dictionary::create()
{
    return createAutoreleased<Dictionary>();
}

Dictionary::~Dictionary()
{
    removeAllObjects();
}

void Dictionary::setObject(Object* object, const std::string& key)
{
    if (!object)
        return;
    // Retained before the old object is released, so storing the same object under its key again
    // cannot destroy it.
    object->retain();
    auto it = objects_.find(key);
    if (it != objects_.end()) {
        Object* old = it->second;
        it->second = object;
        old->release();
    } else {
        objects_.emplace(key, object);
    }
}

Object* Dictionary::objectForKey(const std::string& key) const
{
    auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : it->second;
}

const String* Dictionary::valueForKey(const std::string& key) const
{
    return dynamic_cast<const String*>(objectForKey(key));
}

void Dictionary::removeObjectForKey(const std::string& key)
{
    auto it = objects_.find(key);
    if (it == objects_.end())
        return;
    Object* object = it->second;
    objects_.erase(it);
    object->release();
}

void Dictionary::removeAllObjects()
{
    std::map<std::string, Object*> objects;
    objects.swap(objects_);
    for (auto& entry : objects)
        entry.second->release();
}

Array* Dictionary::allKeys() const
{
    Array* keys = Array::createWithCapacity(count());
    for (const auto& entry : objects_) {
        String* key = new String(entry.first);
        keys->addObject(key);
        // Gives up the creation reference, leaving the array's retain as the key's only owner.
        key->release();
    }
    return keys;
}

} // namespace engine
