#include "charset.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

std::optional<BoundedText> decode_charset(const Bytes& bytes, const Text& charset,
                                          std::size_t max_bytes) {
    // Web pages that say gb2312 mean the code page that extends it; the converter of that
    // name knows only the original set.
    const Text lowered = to_lower(charset);
    const std::string from = lowered == Text("gb2312") ? "CP936" : charset.bytes();
    return charset_bytes_to_text(bytes.str(), from, max_bytes);
}

bool names_code_page_936(const Text& charset) {
    // The labels that browsers read as this code page, and the code page's own names.
    static constexpr std::array<std::string_view, 13> names = {
        "gbk",      "gb2312",  "x-gbk",   "cp936",      "ms936",     "windows-936",     "csgbk",
        "csgb2312", "chinese", "gb_2312", "gb_2312-80", "iso-ir-58", "csiso58gb231280",
    };
    const std::string lowered = lower_ascii(charset.bytes());
    return std::find(names.begin(), names.end(), lowered) != names.end();
}
