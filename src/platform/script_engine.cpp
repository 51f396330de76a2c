#include "script_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include <duktape.h>

#include "codepage.h"

namespace {

// Duktape keeps strings as CESU-8: UTF-8 in which each UTF-16 unit, a surrogate too, is
// encoded on its own. Going through UTF-16 keeps surrogate pairs and lone surrogates
// exactly as the script sees them.

std::string to_cesu8(const Text& text) {
    const std::u16string units = gbk_to_utf16(text);
    std::string out;
    out.reserve(units.size() * 3);
    for (const char16_t u : units) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

/// Decodes CESU-8, and the four-byte UTF-8 that Duktape uses for characters it builds
/// beyond the BMP; a malformed byte becomes U+FFFD.
std::u16string from_cesu8(std::string_view in) {
    std::u16string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    const auto continuation = [&](std::size_t k) {
        return k < in.size() && (byte(k) & 0xC0) == 0x80;
    };
    while (i < in.size()) {
        const unsigned lead = byte(i);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            i += 1;
        } else if ((lead & 0xE0) == 0xC0 && continuation(i + 1)) {
            out += static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F));
            i += 2;
        } else if ((lead & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            out += static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) |
                                         (byte(i + 2) & 0x3F));
            i += 3;
        } else if ((lead & 0xF8) == 0xF0 && continuation(i + 1) && continuation(i + 2) &&
                   continuation(i + 3)) {
            const unsigned cp = ((lead & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) |
                                ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                out += u'\uFFFD';
            }
            i += 4;
        } else {
            out += u'\uFFFD';
            i += 1;
        }
    }
    return out;
}

/// Every block carries its size in front, so that the heap's total can be kept.
constexpr std::size_t header_size = alignof(std::max_align_t);

// Duktape raises an error (out of memory included) from these calls; run inside
// duk_safe_call, the error becomes a result instead of ending the process.

duk_ret_t dump_function(duk_context* ctx, void* /*udata*/) {
    duk_dump_function(ctx);
    return 1;
}

duk_ret_t load_and_run(duk_context* ctx, void* udata) {
    const auto* bytecode = static_cast<const std::string_view*>(udata);
    void* buffer = duk_push_fixed_buffer(ctx, bytecode->size());
    std::memcpy(buffer, bytecode->data(), bytecode->size());
    duk_load_function(ctx);
    duk_call(ctx, 0);
    return 0;
}

}  // namespace

struct ScriptEngine::Heap {
    explicit Heap(std::size_t memory_cap) : cap(memory_cap) {}
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;
    Heap(Heap&&) = delete;
    Heap& operator=(Heap&&) = delete;
    ~Heap() {
        if (ctx != nullptr) {
            duk_destroy_heap(ctx);
        }
    }

    // Duktape's allocator contract is malloc/realloc/free; a refusal makes Duktape collect
    // garbage and retry, and then throw a RangeError inside the script.
    static void* allocate(void* udata, duk_size_t size) { return reallocate(udata, nullptr, size); }

    static void* reallocate(void* udata, void* ptr, duk_size_t size) {
        auto* heap = static_cast<Heap*>(udata);
        char* block = ptr == nullptr ? nullptr : static_cast<char*>(ptr) - header_size;
        std::size_t old_size = 0;
        if (block != nullptr) {
            std::memcpy(&old_size, block, sizeof old_size);
        }
        if (size == 0) {
            release(udata, ptr);
            return nullptr;
        }
        if (size > heap->cap || heap->used - old_size > heap->cap - size) {
            return nullptr;
        }
        // Duktape's allocator contract is realloc's.
        // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
        void* grown = std::realloc(block, size + header_size);
        if (grown == nullptr) {
            return nullptr;
        }
        block = static_cast<char*>(grown);
        std::memcpy(block, &size, sizeof size);
        heap->used = heap->used - old_size + size;
        heap->peak = std::max(heap->peak, heap->used);
        return block + header_size;
    }

    static void release(void* udata, void* ptr) {
        if (ptr == nullptr) {
            return;
        }
        auto* heap = static_cast<Heap*>(udata);
        char* block = static_cast<char*>(ptr) - header_size;
        std::size_t size = 0;
        std::memcpy(&size, block, sizeof size);
        heap->used -= size;
        // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
        std::free(block);
    }

    /// Compiles and runs `code`, leaving its value (eval) or nothing (program) on the
    /// stack top; false after a compile or script error.
    bool run(const Text& code, bool as_eval) {
        duk_set_top(ctx, 0);
        const std::string source = to_cesu8(code);
        if (as_eval) {
            return duk_peval_lstring(ctx, source.data(), source.size()) == 0;
        }
        if (duk_pcompile_lstring(ctx, 0, source.data(), source.size()) != 0) {
            return false;
        }
        return duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
    }

    std::size_t cap;
    std::size_t used = 0;
    std::size_t peak = 0;
    duk_context* ctx = nullptr;
};

ScriptEngine ScriptEngine::create(std::size_t memory_cap) {
    // Duktape cannot survive a refused allocation while it builds its built-in objects:
    // the error it raises there needs memory too, and it recurses until the stack runs
    // out or ends in its fatal handler. So the heap is built without a cap, and one that
    // needed more than the cap on the way is given up whole.
    auto heap = std::make_shared<Heap>(std::numeric_limits<std::size_t>::max());
    heap->ctx =
        duk_create_heap(&Heap::allocate, &Heap::reallocate, &Heap::release, heap.get(), nullptr);
    if (heap->ctx == nullptr || heap->peak > memory_cap) {
        return {};
    }
    heap->cap = memory_cap;
    return ScriptEngine(std::move(heap));
}

bool ScriptEngine::add_code(const Text& code) {
    if (empty()) {
        return false;
    }
    const bool ok = heap_->run(code, false);
    duk_set_top(heap_->ctx, 0);
    return ok;
}

void ScriptEngine::eval(const Text& code) {
    if (!empty()) {
        heap_->run(code, true);
        duk_set_top(heap_->ctx, 0);
    }
}

bool ScriptEngine::eval_bool(const Text& code) {
    if (empty()) {
        return false;
    }
    duk_context* ctx = heap_->ctx;
    const bool value = heap_->run(code, true) && duk_to_boolean(ctx, -1) != 0;
    duk_set_top(ctx, 0);
    return value;
}

double ScriptEngine::eval_number(const Text& code) {
    if (empty()) {
        return 0;
    }
    duk_context* ctx = heap_->ctx;
    double value = 0;
    if (heap_->run(code, true)) {
        if (duk_is_number(ctx, -1) != 0) {
            value = duk_get_number(ctx, -1);
        } else if (duk_is_boolean(ctx, -1) != 0) {
            value = duk_get_boolean(ctx, -1) != 0 ? 1 : 0;
        } else if (duk_is_string(ctx, -1) != 0) {
            value = duk_to_number(ctx, -1);
            if (std::isnan(value)) {
                value = 0;
            }
        }
    }
    duk_set_top(ctx, 0);
    return value;
}

Text ScriptEngine::eval_text(const Text& code) {
    if (empty()) {
        return {};
    }
    duk_context* ctx = heap_->ctx;
    Text value;
    if (heap_->run(code, true) && duk_is_null_or_undefined(ctx, -1) == 0) {
        duk_size_t size = 0;
        // The safe form: an object's own toString may throw, which then reads as "Error".
        const char* bytes = duk_safe_to_lstring(ctx, -1, &size);
        value = utf16_to_gbk(from_cesu8(std::string_view(bytes, size)));
    }
    duk_set_top(ctx, 0);
    return value;
}

std::string ScriptEngine::compile(const Text& code) {
    ScriptEngine engine = create();
    if (engine.empty()) {
        return {};
    }
    duk_context* ctx = engine.heap_->ctx;
    const std::string source = to_cesu8(code);
    // The same compilation as add_code's.
    if (duk_pcompile_lstring(ctx, 0, source.data(), source.size()) != 0 ||
        duk_safe_call(ctx, &dump_function, nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
        return {};
    }
    duk_size_t size = 0;
    const auto* bytes = static_cast<const char*>(duk_get_buffer(ctx, -1, &size));
    return bytes == nullptr ? std::string() : std::string(bytes, size);
}

bool ScriptEngine::add_compiled(std::string_view bytecode) {
    if (empty() || bytecode.empty()) {
        return false;
    }
    duk_context* ctx = heap_->ctx;
    duk_set_top(ctx, 0);
    const bool ok = duk_safe_call(ctx, &load_and_run, &bytecode, 0, 1) == DUK_EXEC_SUCCESS;
    duk_set_top(ctx, 0);
    return ok;
}
