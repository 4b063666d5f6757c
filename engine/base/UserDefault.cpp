// User defaults in an XML file: <userDefault><entry key="..." value="..."/>...</userDefault>.
#include "engine/base/UserDefault.h"

#include "engine/base/AtomicFile.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>

namespace engine {

// Keeps settings as text in a map that is filled from the XML file on first use and written back
// whole by flush. The typed getters convert the text on each call, and the typed setters format
// their value and pass it to store, which marks the map dirty. Until something is stored, flush
// has nothing to write; it also runs at normal process exit.
UserDefault* UserDefault::getInstance()
{
    static UserDefault* instance = [] {
        auto* defaults = new UserDefault(); // lives for the process
        // The instance is never deleted, so the exit handler can still use it. A process that ends
        // without running exit handlers loses changes not yet flushed.
        std::atexit([] { UserDefault::getInstance()->flush(); });
        return defaults;
    }();
    return instance;
}

std::string UserDefault::getXMLFilePath()
{
    return FileUtils::getInstance().getWritablePath() + "UserDefault.xml";
}

void UserDefault::load()
{
    if (loaded_)
        return;
    // Set before the file is read, so a missing or malformed file leaves an empty map and is not
    // tried again until reload.
    loaded_ = true;
    values_.clear();
    pugi::xml_document doc;
    std::string path = getXMLFilePath();
    if (!doc.load_file(path.c_str()))
        return;
    // When a key occurs twice, the later entry wins.
    for (pugi::xml_node entry : doc.child("userDefault").children("entry"))
        values_[entry.attribute("key").value()] = entry.attribute("value").value();
}

void UserDefault::reload()
{
    loaded_ = false;
    // Changes not yet flushed are dropped: the next load clears the map, and a flush before it
    // writes nothing.
    dirty_ = false;
}

const std::string* UserDefault::find(const char* key)
{
    load();
    if (!key)
        return nullptr;
    auto it = values_.find(key);
    // Points into the map, so it must be used before the entry is changed or the map is loaded
    // again.
    return it == values_.end() ? nullptr : &it->second;
}

void UserDefault::store(const char* key, std::string value)
{
    if (!key)
        return;
    // Loading first matters: a later load would clear the new value, and a flush without the
    // file's entries would erase them.
    load();
    values_[key] = std::move(value);
    dirty_ = true;
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue)
{
    const std::string* v = find(key);
    // Only the exact text "true" is true; a stored "1" gives false, not the default.
    return v ? *v == "true" : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue)
{
    const std::string* v = find(key);
    // The default covers only an absent key: stored text such as "abc" gives 0, and "12abc" gives
    // 12.
    return v ? std::atoi(v->c_str()) : defaultValue;
}

float UserDefault::getFloatForKey(const char* key, float defaultValue)
{
    const std::string* v = find(key);
    return v ? std::strtof(v->c_str(), nullptr) : defaultValue;
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue)
{
    const std::string* v = find(key);
    return v ? std::strtod(v->c_str(), nullptr) : defaultValue;
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue)
{
    const std::string* v = find(key);
    return v ? *v : defaultValue;
}

void UserDefault::setBoolForKey(const char* key, bool value)
{
    store(key, value ? "true" : "false");
}

void UserDefault::setIntegerForKey(const char* key, int value)
{
    store(key, std::to_string(value));
}

void UserDefault::setFloatForKey(const char* key, float value)
{
    char text[64];
    // Nine significant digits bring a float back exactly: 0.1f is stored as 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", value);
    store(key, text);
}

void UserDefault::setDoubleForKey(const char* key, double value)
{
    char text[64];
    // A double needs seventeen digits for the same exact round trip.
    std::snprintf(text, sizeof text, "%.17g", value);
    store(key, text);
}

void UserDefault::setStringForKey(const char* key, const std::string& value)
{
    store(key, value);
}

bool UserDefault::flush()
{
    if (!dirty_)
        return true;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("userDefault");
    for (const auto& entry : values_) {
        pugi::xml_node node = root.append_child("entry");
        node.append_attribute("key") = entry.first.c_str();
        node.append_attribute("value") = entry.second.c_str();
    }
    // pugixml's own writer interface, not its stream overload: a device's or another C++ library's
    // streams need not be the ones the pugixml library was built with.
    struct Collect : pugi::xml_writer {
        std::string bytes;
        void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    } text;
    doc.save(text);
    const std::string& bytes = text.bytes;
    // Written beside the file and moved over it once on disk: a full disk or a power loss leaves
    // the previous values, never an empty or half file.
    std::string path = getXMLFilePath();
    AtomicFile file(path);
    if (!file.write(bytes.data(), bytes.size()) || !file.commit(AtomicFile::Flush::Always, true)) {
        log(1, "userdefault: cannot write %s", path.c_str());
        return false;
    }
    // Cleared only after the commit succeeds, so a failed write is tried again by the next flush.
    dirty_ = false;
    return true;
}

} // namespace engine
