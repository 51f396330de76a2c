#pragma once

#include "text.h"

/// The script library that every JsonObject engine is loaded with (json_library.js, built
/// into the program): get__nodeValue, get__count, get__name_All, get__extend, and JSON
/// where the engine lacks it.
Text json_library_text();
