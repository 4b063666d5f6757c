// Reading and writing the debug protocol's JSON: bodies are parsed with the tree's JSON model
// (animation/json.h); replies are written as text by these helpers.
#pragma once

#include "animation/json.h"

#include <string>

namespace debugger {

// A JSON string literal of `text` (quotes and escapes; bytes that are not UTF-8 become U+FFFD).
std::string quote(const std::string& text);

// Members of a parsed object, with a fallback when absent or of another type.
const json::Object* objectAt(const json::Object* object, const char* key);
const json::Array* arrayAt(const json::Object* object, const char* key);
std::string stringAt(const json::Object* object, const char* key, const std::string& fallback = "");
long long integerAt(const json::Object* object, const char* key, long long fallback = 0);
bool boolAt(const json::Object* object, const char* key, bool fallback = false);
bool hasKey(const json::Object* object, const char* key);

} // namespace debugger
