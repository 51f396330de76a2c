#include "charset.h"

#include <optional>
#include <string>
#include <string_view>

#include "codepage.h"

bool decode_charset(const Bytes& bytes, const Text& charset, Text& text) {
    // Web pages that say gb2312 mean the code page that extends it; the converter of that
    // name knows only the original set.
    const Text lowered = to_lower(charset);
    const std::string from = lowered == Text("gb2312") ? "CP936" : charset.bytes();
    const std::optional<std::string> converted = charset_bytes_to_utf8(bytes.str(), from);
    if (!converted) {
        return false;
    }
    std::string_view utf8(*converted);
    if (utf8.starts_with("\xEF\xBB\xBF")) {
        utf8.remove_prefix(3);
    }
    text = utf8_to_gbk(utf8);
    return true;
}
