#include "transport_url.h"

#include <idn2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct IdnDeleter {
    void operator()(char* text) const { idn2_free(text); }
};
using IdnText = std::unique_ptr<char, IdnDeleter>;

}  // namespace

std::optional<std::string> ascii_host(std::string_view utf8_host) {
    if (utf8_host.empty() || utf8_host.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string input(utf8_host);
    char* output = nullptr;
    // The UTF-8 entry point: the library's locale one would read the bytes in the process's
    // charset, and the same name would lead to another host under another locale.
    const int result =
        idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()),
                       reinterpret_cast<uint8_t**>(&output), IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    const IdnText held(output);
    if (result != IDN2_OK || !held) {
        return std::nullopt;
    }
    return std::string(held.get());
}
