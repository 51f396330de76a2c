#pragma once

#include <string_view>

#include "script_engine.h"

/// The script library of every JsonObject engine (json_library.js, compiled into engine
/// bytecode when the program is built): get__nodeValue, get__count, get__name_All,
/// get__extend, and toJSONString and parseJSON on every object.
std::string_view json_library_bytecode();
/// JSON.stringify, JSON.parse and the toJSON methods for an engine without them
/// (json_support.js, compiled the same way); each piece is installed only where the
/// engine lacks it.
std::string_view json_support_bytecode();

/// Adds the library to `engine`, and the JSON support when the engine lacks JSON.stringify,
/// JSON.parse or Date.prototype.toJSON. Its own JSON is kept.
void load_json_library(ScriptEngine& engine);
