#include "json_object.h"

#include <string>

#include "codepage.h"
#include "json_library.h"
#include "json_read_suffixes.h"

namespace {

/// A text stored in plain-text mode goes into the script as a single-quoted literal whose
/// value is the text as the engine's decoder reads it. Characters are taken as that decoder
/// takes them, so that no quote or backslash it reads on its own goes through unescaped.
Text escape_for_literal(const Text& value) {
    const std::string& s = value.bytes();
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (std::size_t i = 0; i < s.size(); i += decoded_char_size_at(s, i)) {
        const char c = s[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\'') {
            out += "\\'";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += escaper_char_at(s, i);
        }
    }
    return Text(out);
}

}  // namespace

JsonObject::JsonObject(std::size_t engine_memory_cap)
    : root_name_("da"),
      engine_(std::make_shared<EngineSlot>()),
      engine_memory_cap_(engine_memory_cap) {}

ScriptEngine JsonObject::new_engine() const {
    ScriptEngine engine = ScriptEngine::create(engine_memory_cap_);
    if (engine.empty()) {
        return engine;
    }
    load_json_library(engine);
    engine.eval(Text("var ") + root_name_ +
                Text(" = {}, str_Code = String.fromCharCode(9216), "
                     "str_reg = new RegExp(str_Code, 'g')"));
    return engine;
}

ScriptEngine& JsonObject::engine() const {
    if (!engine_->has_value()) {
        engine_->emplace(new_engine());
    }
    return **engine_;
}

void JsonObject::create_engine() {
    // A slot of this object's own: copies keep the engine they share. This object's
    // reference to the old engine goes before the new one is made.
    engine_ = std::make_shared<EngineSlot>();
    engine_->emplace(new_engine());
}

bool JsonObject::parse(const Text& text, bool as_code) {
    // An engine not made yet counts as one that would be made: it is made here, once, in
    // a slot of this object's own. A failed engine stays failed.
    if (!engine_->has_value() || !engine().empty()) {
        create_engine();
    }
    if (engine().empty()) {
        return false;
    }
    engine().eval(Text("var ") + root_name_ + Text(" = null"));
    if (as_code) {
        engine().add_code(Text("var ") + root_name_ + Text(" = ") + text);
    } else {
        engine().add_code(Text("var ") + root_name_ + Text(" = eval(") + text + Text(")"));
    }
    // A text whose value is undefined leaves the root null, as a failed one does.
    engine().eval(Text("if (") + root_name_ + Text(" === undefined) { ") + root_name_ +
                  Text(" = null }"));
    return engine().eval_bool(root_name_ + Text(" != null"));
}

bool JsonObject::clear() {
    return engine().eval_bool(root_name_ + Text(" = {}"));
}

Text JsonObject::to_json() {
    return engine().eval_text(Text("JSON.stringify(") + root_name_ + Text(")") +
                              Text(json_read_suffix));
}

bool JsonObject::resolve_path(Text& path) {
    // A byte prefix test, not a name test: "data.x" begins with "da" too, fails to
    // evaluate as it stands, and so becomes "da.data.x".
    if (text_starts_with(path, root_name_) && engine().eval_bool(path + Text(" != null"))) {
        return true;
    }
    if (path.empty()) {
        path = root_name_;
    } else if (text_starts_with(path, Text("["))) {
        path = root_name_ + path;
    } else {
        path = root_name_ + Text(".") + path;
    }
    return engine().eval_bool(path + Text(" != null"));
}

Text JsonObject::resolved(const Text& path) {
    Text copy = path;
    resolve_path(copy);
    return copy;
}

bool JsonObject::exists(const Text& path) {
    Text copy = path;
    return resolve_path(copy);
}

int JsonObject::type_of(const Text& path) {
    const Text p = resolved(path);
    if (engine().eval_bool(p + Text(" == null"))) {
        return 0;
    }
    const Text kind = engine().eval_text(Text("Object.prototype.toString.call(") + p + Text(")"));
    struct Code {
        const char* kind;
        int code;
    };
    static constexpr Code codes[] = {{"[object String]", 6},
                                     {"[object Array]", 5},
                                     {"[object Object]", 4},
                                     {"[object Number]", 2},
                                     {"[object Boolean]", 1}};
    for (const Code& c : codes) {
        if (kind == Text(c.kind)) {
            return c.code;
        }
    }
    return -1;
}

Text JsonObject::get(const Text& path, bool as_json) {
    const Text p = resolved(path);
    if (as_json) {
        return engine().eval_text(Text("JSON.stringify(") + p + Text(")") + Text(json_read_suffix));
    }
    return engine().eval_text(p + Text(".toString()") + Text(text_read_suffix));
}

bool JsonObject::set(const Text& path, const Text& value, bool as_json) {
    Text p = path;
    const bool found = resolve_path(p);
    if (!as_json) {
        return engine().eval_bool(p + Text(" = '") + escape_for_literal(value) +
                                  Text("'.replace(/\\\\/g, str_Code)"));
    }
    const Text kind = engine().eval_text(Text("Object.prototype.toString.call(") + p + Text(")"));
    if (found && kind == Text("[object Object]")) {
        const Text source = value.empty() ? Text("{}") : value;
        return engine().eval_bool(p + Text(" = get__extend(") + p + Text(", ") + source +
                                  Text(")"));
    }
    return engine().eval_bool(p + Text(" = eval(") + value + Text(")"));
}

bool JsonObject::set_expression(const Text& path, const Text& expression) {
    return engine().eval_bool(resolved(path) + Text(" = eval(") + expression + Text(")"));
}
