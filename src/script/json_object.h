#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "script_engine.h"
#include "text.h"

/// A JSON document held as the value of one script variable ("da") inside a script engine
/// of the object's own, loaded with the JSON script library. Every operation hands the
/// engine a short script text; values are addressed by paths, script member expressions
/// below the root such as "data.videoUrl" or "[0]" (see resolve_path).
///
/// Failures are quiet: a text the engine cannot evaluate, or an object without an engine,
/// gives false, 0, -1 (type_of), the empty text or the empty list.
///
/// A copy refers to the same engine, so the two see one document until one of them
/// parses, which gives that one an engine of its own. An object and its copies belong to
/// one thread. The engine is made when the object is first used, so that an object whose
/// first use is a parse builds one engine, not two.
///
/// Texts stored by set() in plain-text mode keep each backslash as the placeholder U+2400
/// inside the engine; every read that hands a text out turns placeholders back into
/// backslashes, written escaped in JSON texts so that they parse back to the stored text.
class JsonObject {
  public:
    /// Creates the object, whose engine is made on first use (no engine when it cannot be
    /// made, for instance when `engine_memory_cap` is too small). Every engine this object
    /// makes, and those of its sub-documents, gets that memory cap.
    explicit JsonObject(std::size_t engine_memory_cap = ScriptEngine::default_memory_cap);
    // No moves: a moved-from object would have no engine slot; a copy costs a reference.
    JsonObject(const JsonObject&) = default;
    JsonObject& operator=(const JsonObject&) = default;
    ~JsonObject() = default;

    /// Makes a new engine with the library and the globals: the root (an empty object),
    /// str_Code (U+2400) and str_reg (a global regular expression matching it).
    void create_engine();

    /// Replaces the document by the value of `text`, which is script source: evaluated
    /// with eval() unless `as_code`, else assigned as it stands. Always starts a new engine
    /// (none when this object has none). Whether the root is then neither null nor
    /// undefined.
    bool parse(const Text& text, bool as_code = false);
    /// The root becomes an empty object.
    bool clear();
    /// The whole document as compact JSON; "null" after a failed parse.
    Text to_json();

    /// Stores `value` at `path`: as a text, exactly as the engine decodes it whatever bytes
    /// it holds, or with `as_json` as script source that is merged into an object member
    /// (get__extend) and replaces any other member.
    bool set(const Text& path, const Text& value, bool as_json = false);
    /// Stores the value of a script expression at `path`.
    bool set_expression(const Text& path, const Text& expression);
    /// Rewrites `path` to start at the root variable, unless it already begins with the
    /// root name and has a value; whether the value at the resulting path is neither null
    /// nor undefined.
    bool resolve_path(Text& path);
    bool exists(const Text& path);
    /// 0 null or undefined, 1 boolean, 2 number, 4 object, 5 array, 6 string; -1 any other
    /// class and a path that cannot be evaluated.
    int type_of(const Text& path);
    /// The value's string form, or with `as_json` its JSON text; empty when missing.
    Text get(const Text& path, bool as_json = false);

    /// Replaces `names` by the names of the object's members that are not functions, in
    /// creation order; their count.
    int member_names(TextList& names, const Text& path = Text());
    /// The length of an array, else 0.
    int count(const Text& path = Text());
    /// A new document, in an engine of its own, holding a copy of the value at `path`; its
    /// root has no value when the value is missing or a text that is no script expression.
    JsonObject get_object(const Text& path = Text());
    /// Adds `value` at the end (or with `at_front` the start) of the array at `path`,
    /// which becomes an array first if it is none. Without `raw` the value is put between
    /// single quotes unchanged (its backslashes start script escapes), and a value holding
    /// a single quote, CR or LF is refused: false, nothing changed. With `raw` it is a
    /// script expression.
    bool append(const Text& value = Text(), const Text& path = Text(), bool raw = false,
                bool at_front = false);
    /// As get_object, for the element at the 0-based `index` of the array at `path`.
    JsonObject get_item_object(int index = 0, const Text& path = Text());
    /// The element at `index`: a text element as it is (any other element gives the
    /// empty text), or with `as_json` any element's JSON text.
    Text get_item(int index = 0, const Text& path = Text(), bool as_json = false);
    /// Stores the element at `index`, quoted (or refused) as by append; past the end extends
    /// the array.
    bool set_item(int index = 0, const Text& path = Text(), const Text& value = Text(),
                  bool raw = false);
    /// Removes the element at `index` and closes the gap; -1 is the last element.
    bool remove_item(int index = 0, const Text& path = Text());
    /// Deletes the member at `path`; an array element leaves an undefined hole.
    bool remove(const Text& path = Text());
    /// Stores a number written with 13 significant digits; NaN and infinities fail.
    bool set_number(const Text& path = Text(), double number = 0);
    /// The value as a number (0 when missing).
    double get_number(const Text& path = Text());
    /// The JSON text of the value at `path`; empty when missing.
    Text to_json_at(const Text& path = Text());
    /// A second reference to this object's engine (empty when it has none).
    [[nodiscard]] ScriptEngine script_engine() const { return engine(); }
    /// Replaces `leaves` by the string, number and boolean values below `path` (with
    /// `recursive` also those inside nested objects and arrays); their count.
    int leaf_values(TextList& leaves, const Text& path = Text(), bool recursive = false);

  private:
    /// The engine this object and its copies share; none yet until first use.
    using EngineSlot = std::optional<ScriptEngine>;

    /// A new engine with the library and the globals; empty when it cannot be made.
    [[nodiscard]] ScriptEngine new_engine() const;
    /// The shared engine, made now if this is its first use.
    [[nodiscard]] ScriptEngine& engine() const;
    /// A copy of `path` after resolve_path.
    Text resolved(const Text& path);
    /// The sub-document read from the JSON text that `json_script` evaluates to here.
    JsonObject sub_document(const Text& json_script);

    Text root_name_;
    std::shared_ptr<EngineSlot> engine_;
    std::size_t engine_memory_cap_;
};
