#pragma once

#include "script_engine.h"
#include "text.h"

/// The script library of every JsonObject engine (json_library.js, built into the
/// program): get__nodeValue, get__count, get__name_All, get__extend, and toJSONString and
/// parseJSON on every object.
Text json_library_text();
/// JSON.stringify, JSON.parse and the toJSON methods for an engine without them
/// (json_support.js); each piece is installed only where the engine lacks it.
Text json_support_text();

/// Adds the library to `engine`, and the JSON support when the engine lacks JSON.stringify,
/// JSON.parse or Date.prototype.toJSON. Its own JSON is kept, and it is not compiled in
/// vain, which would double the cost of every new engine.
void load_json_library(ScriptEngine& engine);
