#include "console_output.h"

#include "codepage.h"

namespace {

/// The length of the longest prefix of `utf8` that does not end inside a character.
std::size_t complete_prefix(std::string_view utf8) {
    const std::size_t size = utf8.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(utf8[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: look further back for its lead
        }
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
        }
        return length > back ? size - back : size;
    }
    return size;
}

std::string to_gbk(std::string_view utf8) {
    // Text stops at a zero byte, so convert the stretches between zero bytes one by one.
    std::string gbk;
    while (true) {
        const std::size_t zero = utf8.find('\0');
        gbk += utf8_to_gbk(utf8.substr(0, zero)).bytes();
        if (zero == std::string_view::npos) {
            return gbk;
        }
        gbk += '\0';
        utf8.remove_prefix(zero + 1);
    }
}

}  // namespace

std::string ConsoleOutput::convert(std::string_view chunk) {
    pending_ += chunk;
    const std::size_t complete = complete_prefix(pending_);
    std::string gbk = to_gbk(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    return gbk;
}

std::string ConsoleOutput::flush() {
    std::string gbk = to_gbk(pending_);
    pending_.clear();
    return gbk;
}
