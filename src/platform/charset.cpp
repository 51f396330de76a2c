#include "charset.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <string>

#include "codepage.h"

bool decode_charset(const Bytes& bytes, const Text& charset, Text& text) {
    // Web pages that say gb2312 mean the code page that extends it; the converter of that
    // name knows only the original set.
    const Text lowered = to_lower(charset);
    const std::string from = lowered == Text("gb2312") ? "CP936" : charset.bytes();
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    // (iconv_t)-1 is iconv_open's documented failure value.
    if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return false;
    }
    const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    std::string out(bytes.size() * 2 + 16, '\0');
    std::size_t used = 0;
    // iconv takes non-const pointers but never writes through the source.
    char* src = const_cast<char*>(bytes.str().data());
    std::size_t left = bytes.size();
    while (true) {
        char* dst = out.data() + used;
        std::size_t room = out.size() - used;
        // With nothing left, a last call with no input flushes a stateful converter.
        const std::size_t r = left > 0 ? iconv(cd, &src, &left, &dst, &room)
                                       : iconv(cd, nullptr, nullptr, &dst, &room);
        used = out.size() - room;
        if (r != static_cast<std::size_t>(-1)) {
            if (left == 0) {
                break;
            }
            continue;
        }
        if (errno == E2BIG || room < 1) {
            out.resize(out.size() * 2);
            continue;
        }
        if (left == 0) {
            break;
        }
        // EILSEQ, or EINVAL for a sequence cut short at the end: one "?" per byte stepped over.
        out[used++] = '?';
        ++src;
        --left;
    }
    out.resize(used);
    std::string_view utf8(out);
    if (utf8.starts_with("\xEF\xBB\xBF")) {
        utf8.remove_prefix(3);
    }
    text = utf8_to_gbk(utf8);
    return true;
}
