// A value that native code builds and the Lua stack pushes: number, boolean, string, engine object,
// or a table of such values (a dictionary with string keys, or a list).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Object;
class LuaValue;

using LuaValueDict = std::vector<std::pair<std::string, LuaValue>>; // pushed in this order
using LuaValueArray = std::vector<LuaValue>;                        // pushed at 1, 2, ...

class LuaValue {
public:
    enum class Type { Nil, Int, Float, Boolean, String, Object, Dict, Array };

    LuaValue() = default;
    static LuaValue intValue(int v);
    static LuaValue floatValue(float v);
    static LuaValue booleanValue(bool v);
    static LuaValue stringValue(std::string v);
    static LuaValue objectValue(Object* object, std::string typeName);
    static LuaValue dictValue(LuaValueDict dict);
    static LuaValue arrayValue(LuaValueArray array);

    Type type() const { return type_; }
    int intValue() const { return int_; }
    float floatValue() const { return float_; }
    bool booleanValue() const { return bool_; }
    const std::string& stringValue() const { return string_; } // also the object's type name
    Object* objectValue() const { return object_; }
    const LuaValueDict& dictValue() const { return *dict_; }
    const LuaValueArray& arrayValue() const { return *array_; }

private:
    Type type_ = Type::Nil;
    int int_ = 0;
    float float_ = 0;
    bool bool_ = false;
    std::string string_;
    Object* object_ = nullptr;
    std::shared_ptr<LuaValueDict> dict_;
    std::shared_ptr<LuaValueArray> array_;
};

} // namespace engine
