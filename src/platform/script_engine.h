#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "text.h"

/// A JavaScript engine: one heap of its own, whose global variables live from one call to
/// the next. Copies are references to the same heap; the heap goes when the last one does.
/// Texts cross as code page 936 on our side ("?" for what the code page lacks).
///
/// Every call is quiet: a text that does not compile or raises a script error gives the
/// empty value of the call (false, 0, the empty text), and whatever the script changed
/// before the error stays changed. An empty engine (no heap) fails every call the same way.
/// An engine is used by one thread at a time.
class ScriptEngine {
  public:
    /// The memory a heap may take unless its creator asks for another cap.
    static constexpr std::size_t default_memory_cap = std::size_t{64} << 20;

    /// The empty engine: every call fails.
    ScriptEngine() = default;

    /// A new engine whose heap never holds more than `memory_cap` bytes; a script that
    /// would need more fails with a script error. The empty engine when even the bare heap
    /// does not fit.
    static ScriptEngine create(std::size_t memory_cap = default_memory_cap);

    [[nodiscard]] bool empty() const { return heap_ == nullptr; }

    /// Runs statements at global scope; whether they ran without error.
    bool add_code(const Text& code);
    /// Evaluates a text (statements included) at global scope; the result is not read.
    void eval(const Text& code);
    /// The value of the text's last expression made a boolean by ECMAScript's rule.
    bool eval_bool(const Text& code);
    /// The value as a number: a number as it is, a boolean as 1 or 0, a string that reads
    /// as a number as that number; anything else 0.
    double eval_number(const Text& code);
    /// The value in its string form; the empty text for undefined and null.
    Text eval_text(const Text& code);

    /// `code` compiled as a program into bytes that add_compiled runs; empty when it does
    /// not compile. Loading bytes is far cheaper than compiling source, so a script that
    /// every engine needs is compiled once, when the program is built.
    static std::string compile(const Text& code);
    /// Runs, as add_code would, a program compiled by compile() of this same build; whether
    /// it ran without error. The bytes are trusted as they stand: never pass bytes from
    /// outside the program.
    bool add_compiled(std::string_view bytecode);

  private:
    struct Heap;
    explicit ScriptEngine(std::shared_ptr<Heap> heap) : heap_(std::move(heap)) {}

    std::shared_ptr<Heap> heap_;
};
