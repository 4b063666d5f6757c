// Property lists through pugixml.
#include "engine/base/PropertyList.h"

#include "engine/base/Containers.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <cstring>
#include <pugixml.hpp>

namespace engine {

namespace {

// Nesting deeper than this is refused: recursion must not exhaust the stack on hostile files.
constexpr int kMaxDepth = 256;

// A plist is parsed into a pugixml tree, which convert turns into engine objects by recursing
// through convertDict and convertArray. Every object travels upwards with one reference owned by
// the receiver, and a null from any level releases the partly built containers and fails the whole
// document. parseAs then checks the root's type, and the public functions differ in where the
// bytes come from and whether the result is autoreleased.
Object* convert(const pugi::xml_node& node, int depth);

// Pairs each <key> with the next element after it. Other elements found where a key is expected
// are ignored.
Dictionary* convertDict(const pugi::xml_node& node, int depth)
{
    auto* dict = new Dictionary();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), "key") != 0)
            continue;
        std::string key = child.child_value();
        pugi::xml_node value = child.next_sibling();
        // Text between the key and its value is stepped over.
        while (value && value.type() != pugi::node_element)
            value = value.next_sibling();
        // A last key with nothing after it is dropped, and the entries read so far are kept.
        if (!value)
            break;
        // child stays on the current key, so the loop goes on to the next one:
        // <key>a</key><key>b</key><string>1</string> yields only b.
        if (std::strcmp(value.name(), "key") == 0)
            continue; // a key without a value
        Object* object = convert(value, depth + 1);
        if (!object) {
            dict->release();
            return nullptr;
        }
        dict->setObject(object, key);
        // Gives up the reference that came from convert, now that the dictionary has the object.
        object->release();
        // Resumes the walk behind the value just consumed.
        child = value;
    }
    return dict;
}

Array* convertArray(const pugi::xml_node& node, int depth)
{
    auto* array = new Array();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        Object* object = convert(child, depth + 1);
        if (!object) {
            array->release();
            return nullptr;
        }
        array->addObject(object);
        object->release();
    }
    return array;
}

// A new object with one reference, or null for a malformed or too deep document.
Object* convert(const pugi::xml_node& node, int depth)
{
    // The root has depth 0 and each container adds one, so depth 256 is still converted and 257 is
    // refused.
    if (depth > kMaxDepth)
        return nullptr;
    const char* name = node.name();
    if (!std::strcmp(name, "dict"))
        return convertDict(node, depth);
    if (!std::strcmp(name, "array"))
        return convertArray(node, depth);
    if (!std::strcmp(name, "true"))
        return new String("true");
    if (!std::strcmp(name, "false"))
        return new String("false");
    // Any other element name ends up here, unknown ones included. An element without text gives an
    // empty string.
    return new String(node.child_value());
}

// The root element's object: the element under <plist>, or the document's first element.
Object* parse(const char* data, size_t length)
{
    if (!data || length == 0)
        return nullptr;
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(data, length, pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        log(1, "plist: %s at offset %ld", result.description(), static_cast<long>(result.offset));
        return nullptr;
    }
    pugi::xml_node root = doc.document_element();
    // Unwraps <plist>: its first child element becomes the root and later ones are ignored. An
    // empty <plist> leaves no root and gives null without a log line.
    if (root && !std::strcmp(root.name(), "plist")) {
        root = root.first_child();
        while (root && root.type() != pugi::node_element)
            root = root.next_sibling();
    }
    if (!root)
        return nullptr;
    return convert(root, 0);
}

// Passes the parsed root on with its reference when it is a T. A root of another type is released
// and the result is null, as it is after a failed parse.
template <typename T>
T* parseAs(const char* data, size_t length)
{
    Object* object = parse(data, length);
    if (auto* typed = dynamic_cast<T*>(object))
        return typed;
    if (object)
        object->release();
    return nullptr;
}

// The byte buffer belongs to this function and is freed once parsing is done. An unreadable file
// is logged, while a root of the wrong type returns null silently.
template <typename T>
T* readFile(const char* fullPath)
{
    if (!fullPath)
        return nullptr;
    unsigned long size = 0;
    unsigned char* bytes = FileUtils::getFileDataThreadSafe(fullPath, "rb", &size);
    if (!bytes) {
        log(1, "plist: cannot read %s", fullPath);
        return nullptr;
    }
    T* result = parseAs<T>(reinterpret_cast<const char*>(bytes), size);
    delete[] bytes;
    return result;
}

} // namespace

Dictionary* PropertyList::dictionaryWithContentsOfFile(const char* path)
{
    if (!path)
        return nullptr;
    std::string full = FileUtils::getInstance().fullPathForFilename(path);
    Dictionary* dict = readFile<Dictionary>(full.c_str());
    // The pool takes over the reference from readFile, so a caller that keeps the dictionary
    // beyond the frame must retain it.
    if (dict)
        dict->autorelease();
    return dict;
}

Array* PropertyList::arrayWithContentsOfFile(const char* path)
{
    if (!path)
        return nullptr;
    std::string full = FileUtils::getInstance().fullPathForFilename(path);
    Array* array = readFile<Array>(full.c_str());
    if (array)
        array->autorelease();
    return array;
}

// Skips both the name lookup and the autorelease that dictionaryWithContentsOfFile adds around the
// same readFile.
Dictionary* PropertyList::dictionaryWithContentsOfFileThreadSafe(const char* fullPath)
{
    return readFile<Dictionary>(fullPath);
}

Dictionary* PropertyList::newDictionaryWithData(const char* data, size_t length)
{
    return parseAs<Dictionary>(data, length);
}

Array* PropertyList::newArrayWithData(const char* data, size_t length)
{
    return parseAs<Array>(data, length);
}

} // namespace engine
