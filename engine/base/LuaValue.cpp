// Constructors of Lua values.
#include "engine/base/LuaValue.h"

namespace engine {

// Each constructor starts from a Nil value, then sets the type tag and the member that belongs to
// it. The getters do not check the tag, so a reader must look at type() first; dictValue() and
// arrayValue() dereference a pointer that is null for other types.
LuaValue LuaValue::intValue(int v)
{
    LuaValue value;
    value.type_ = Type::Int;
    value.int_ = v;
    return value;
}

LuaValue LuaValue::floatValue(float v)
{
    LuaValue value;
    value.type_ = Type::Float;
    value.float_ = v;
    return value;
}

LuaValue LuaValue::booleanValue(bool v)
{
    LuaValue value;
    value.type_ = Type::Boolean;
    value.bool_ = v;
    return value;
}

LuaValue LuaValue::stringValue(std::string v)
{
    LuaValue value;
    value.type_ = Type::String;
    value.string_ = std::move(v);
    return value;
}

// Stores the bare pointer without retaining it, so the object must outlive the value. The type
// name shares string_ with string values.
LuaValue LuaValue::objectValue(Object* object, std::string typeName)
{
    LuaValue value;
    value.type_ = Type::Object;
    value.object_ = object;
    value.string_ = std::move(typeName);
    return value;
}

// Copies of the value share this one table instead of duplicating it.
LuaValue LuaValue::dictValue(LuaValueDict dict)
{
    LuaValue value;
    value.type_ = Type::Dict;
    value.dict_ = std::make_shared<LuaValueDict>(std::move(dict));
    return value;
}

LuaValue LuaValue::arrayValue(LuaValueArray array)
{
    LuaValue value;
    value.type_ = Type::Array;
    value.array_ = std::make_shared<LuaValueArray>(std::move(array));
    return value;
}

} // namespace engine
