// User defaults: bool, int, float, double and string values by key, kept in an XML file in the
// writable path. Values are cached in memory; flush writes the file at once (also done at exit).
// Game thread only.
#pragma once

#include <map>
#include <string>

namespace engine {

class UserDefault {
public:
    static UserDefault* getInstance();
    // The file: <writable path>/UserDefault.xml.
    static std::string getXMLFilePath();

    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    float getFloatForKey(const char* key, float defaultValue = 0);
    double getDoubleForKey(const char* key, double defaultValue = 0);
    std::string getStringForKey(const char* key, const std::string& defaultValue = "");

    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setFloatForKey(const char* key, float value);
    void setDoubleForKey(const char* key, double value);
    void setStringForKey(const char* key, const std::string& value);

    // Writes the values to the file: through a temporary file beside it, flushed to disk and renamed
    // over it, so a crash, a power loss or a full disk leaves the previous file whole.
    bool flush();
    // Forgets the cached values so that the next read loads the file again (after the writable path
    // changed).
    void reload();

private:
    UserDefault() = default;
    void load();
    const std::string* find(const char* key);
    void store(const char* key, std::string value);

    bool loaded_ = false;
    bool dirty_ = false;
    std::map<std::string, std::string> values_;
};

} // namespace engine
