#include "charset.h"

#include <optional>
#include <string>

std::optional<BoundedText> decode_charset(const Bytes& bytes, const Text& charset,
                                          std::size_t max_bytes) {
    // Web pages that say gb2312 mean the code page that extends it; the converter of that
    // name knows only the original set.
    const Text lowered = to_lower(charset);
    const std::string from = lowered == Text("gb2312") ? "CP936" : charset.bytes();
    return charset_bytes_to_text(bytes.str(), from, max_bytes);
}
