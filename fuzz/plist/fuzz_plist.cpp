// libFuzzer target: the property-list reader on outside bytes.
#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Walks the whole tree, so every object that was made is reachable and well formed.
size_t walk(const engine::Object* object)
{
    if (auto* dict = dynamic_cast<const engine::Dictionary*>(object)) {
        size_t n = 1;
        for (const auto& pair : dict->data())
            n += walk(pair.second);
        return n;
    }
    if (auto* array = dynamic_cast<const engine::Array*>(object)) {
        size_t n = 1;
        for (const engine::Object* child : array->data())
            n += walk(child);
        return n;
    }
    if (auto* string = dynamic_cast<const engine::String*>(object))
        return 1 + string->length() * 0;
    __builtin_trap(); // nothing else may appear in a property list
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::setLogLevel(100);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> bytes(data, data + size);
    const char* p = bytes.empty() ? nullptr : bytes.data();
    if (engine::Dictionary* dict = engine::PropertyList::newDictionaryWithData(p, bytes.size())) {
        walk(dict);
        dict->release();
    }
    if (engine::Array* array = engine::PropertyList::newArrayWithData(p, bytes.size())) {
        walk(array);
        array->release();
    }
    return 0;
}
