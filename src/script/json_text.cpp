#include "json_text.h"

#include <nlohmann/json.hpp>

#include "codepage.h"

bool is_json_object_text(const Text& text) {
    // The engine reads the same characters: code page 936 lies within the BMP, where the
    // engine's CESU-8 and this UTF-8 are one encoding.
    const std::string utf8 = gbk_to_utf8(text);
    const std::size_t first = utf8.find_first_not_of(" \t\r\n");
    return first != std::string::npos && utf8[first] == '{' && nlohmann::json::accept(utf8);
}
