// libFuzzer target: the preloader's worker-side reading of a sheet's property list, on outside
// bytes. Whenever it finds a texture name, the engine's own property-list reader must find the same
// metadata.textureFileName string in the same bytes (when that reader accepts them at all).
#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "image/XResourceLoader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::setLogLevel(100);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> bytes(data, data + size);
    const char* p = bytes.empty() ? nullptr : bytes.data();
    std::string name, why;
    bool found = XResourceLoader::sheetTextureName(p, bytes.size(), name, why);
    if (found && name.empty())
        __builtin_trap(); // a found name is never empty
    if (!found && why.empty())
        __builtin_trap(); // a refusal always says why
    engine::Dictionary* dict = engine::PropertyList::newDictionaryWithData(p, bytes.size());
    if (found && dict) {
        auto* metadata = dynamic_cast<engine::Dictionary*>(dict->objectForKey("metadata"));
        const engine::String* file = metadata ? metadata->valueForKey("textureFileName") : nullptr;
        if (!file || file->str() != name)
            __builtin_trap(); // the two readers disagree
    }
    if (dict)
        dict->release();
    return 0;
}
