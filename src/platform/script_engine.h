#pragma once

#include <cstddef>
#include <memory>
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

  private:
    struct Heap;
    explicit ScriptEngine(std::shared_ptr<Heap> heap) : heap_(std::move(heap)) {}

    std::shared_ptr<Heap> heap_;
};
