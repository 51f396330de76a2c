/*
 * Installs the compiled JSON script library in an engine, then probes the engine and adds the
 * support bytecode only when its JSON or Date.prototype.toJSON is incomplete.
 */
#include "json_library.h"

#include "text.h"

void load_json_library(ScriptEngine& engine) {
    engine.add_compiled(json_library_bytecode());
    if (engine.eval_bool(Text("typeof JSON != 'object' || JSON === null || "
                              "typeof JSON.stringify != 'function' || "
                              "typeof JSON.parse != 'function' || "
                              "typeof Date.prototype.toJSON != 'function'"))) {
        engine.add_compiled(json_support_bytecode());
    }
}
