#include "json_object.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "json_read_suffixes.h"

// The operations on members, arrays and sub-documents. Each resolves a copy of its path
// and has the engine evaluate one script text; an index goes into the text as the script's
// own 0-based array index, unchecked.

namespace {

/// The leaves are joined with this inside the engine and split at it outside.
Text leaf_separator() {
    return text_literal("[2020年7月20日20时0分0秒]");
}

Text item(const Text& path, int index) {
    return path + Text("[") + to_text(index) + Text("]");
}

Text quoted_unless_raw(const Text& value, bool raw) {
    return raw ? value : Text("'") + value + Text("'");
}

/// Without `raw` a value goes between single quotes as it stands. A quote or a line break
/// in it would end the literal early and let the rest run as script, so such a value is
/// refused before the engine sees it. None of these bytes can be the second byte of a
/// character, however the text is stepped through.
bool quotable_unless_raw(const Text& value, bool raw) {
    return raw || value.bytes().find_first_of("'\r\n") == std::string::npos;
}

/// The engine's number truncated toward zero; 0 when it does not fit an int.
int truncated(double number) {
    if (!(std::abs(number) < static_cast<double>(std::numeric_limits<int>::max()) + 1.0)) {
        return 0;
    }
    return static_cast<int>(number);
}

}  // namespace

int JsonObject::member_names(TextList& names, const Text& path) {
    const Text joined = engine().eval_text(Text("get__name_All(") + resolved(path) + Text(")"));
    names = split_text(joined, Text("\r\n"));
    return names.count();
}

int JsonObject::count(const Text& path) {
    return truncated(engine().eval_number(Text("get__count(") + resolved(path) + Text(")")));
}

JsonObject JsonObject::sub_document(const Text& json_script) {
    // The text reaches the new engine through parse, as script source; a missing value
    // gives the empty text, and the new root then has no value.
    JsonObject document(engine_memory_cap_);
    document.parse(engine().eval_text(json_script));
    return document;
}

JsonObject JsonObject::get_object(const Text& path) {
    return sub_document(Text("JSON.stringify(") + resolved(path) + Text(")") +
                        Text(json_read_suffix));
}

JsonObject JsonObject::get_item_object(int index, const Text& path) {
    return sub_document(Text("JSON.stringify(") + item(resolved(path), index) + Text(")") +
                        Text(json_read_suffix));
}

bool JsonObject::append(const Text& value, const Text& path, bool raw, bool at_front) {
    if (!quotable_unless_raw(value, raw)) {
        return false;
    }
    const Text p = resolved(path);
    return engine().eval_bool(Text("if (Object.prototype.toString.call(") + p +
                              Text(") != '[object Array]') { ") + p + Text(" = new Array() } ") +
                              p + Text(at_front ? ".unshift(" : ".push(") +
                              quoted_unless_raw(value, raw) + Text(")"));
}

Text JsonObject::get_item(int index, const Text& path, bool as_json) {
    const Text element = item(resolved(path), index);
    if (as_json) {
        return engine().eval_text(Text("JSON.stringify(") + element + Text(")") +
                                  Text(json_read_suffix));
    }
    return engine().eval_text(element + Text(text_read_suffix));
}

bool JsonObject::set_item(int index, const Text& path, const Text& value, bool raw) {
    if (!quotable_unless_raw(value, raw)) {
        return false;
    }
    return engine().eval_bool(item(resolved(path), index) + Text(" = ") +
                              quoted_unless_raw(value, raw));
}

bool JsonObject::remove_item(int index, const Text& path) {
    return engine().eval_bool(resolved(path) + Text(".splice(") + to_text(index) + Text(", 1)"));
}

bool JsonObject::remove(const Text& path) {
    return engine().eval_bool(Text("delete ") + resolved(path));
}

bool JsonObject::set_number(const Text& path, double number) {
    // Always a point as the decimal separator, whatever the process's locale.
    char digits[32] = {};
    const auto written =
        std::to_chars(std::begin(digits), std::end(digits), number, std::chars_format::general, 13);
    return engine().eval_bool(resolved(path) + Text(" = ") +
                              Text(std::string_view(std::begin(digits), written.ptr)));
}

double JsonObject::get_number(const Text& path) {
    return engine().eval_number(resolved(path));
}

Text JsonObject::to_json_at(const Text& path) {
    return engine().eval_text(Text("JSON.stringify(") + resolved(path) + Text(")") +
                              Text(json_read_suffix));
}

int JsonObject::leaf_values(TextList& leaves, const Text& path, bool recursive) {
    const Text p = resolved(path);
    engine().eval(Text("var str_all = new Array()"));
    engine().eval(Text("get__nodeValue(") + p + Text(recursive ? ", true)" : ", false)"));
    const Text joined = engine().eval_text(Text("str_all.join('") + leaf_separator() + Text("')") +
                                           Text(text_read_suffix));
    leaves = split_text(joined, leaf_separator());
    return leaves.count();
}
