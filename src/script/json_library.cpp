#include "json_library.h"

void load_json_library(ScriptEngine& engine) {
    engine.add_code(json_library_text());
    if (engine.eval_bool(Text("typeof JSON != 'object' || JSON === null || "
                              "typeof JSON.stringify != 'function' || "
                              "typeof JSON.parse != 'function' || "
                              "typeof Date.prototype.toJSON != 'function'"))) {
        engine.add_code(json_support_text());
    }
}
