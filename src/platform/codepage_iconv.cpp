#include "codepage_iconv.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace {

/// iconv's decoders of Unicode in an unnamed byte order (UTF-16, UTF-32, UNICODE and their
/// aliases) take the order from the byte-order mark of the first text they read and keep
/// it through a reset, so a reused one would read the next page in the last page's order.
/// Any name with those words in it counts, case, blanks and punctuation ignored.
bool keeps_state_across_reset(std::string_view charset) {
    std::string folded;
    for (const char c : charset) {
        if (c >= 'a' && c <= 'z') {
            folded += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            folded += c;
        }
    }
    return folded.find("UTF16") != std::string::npos || folded.find("UTF32") != std::string::npos ||
           folded.find("UNICODE") != std::string::npos;
}

/// The bytes of one code unit of `charset`: what its encoder writes for one letter more (2 in
/// the UTF-16 and UCS-2 families, 4 in UTF-32 and UCS-4, 1 elsewhere), asked of the C library
/// so that every alias of a charset counts; 1 when it has no encoder.
std::size_t unit_size(const std::string& charset) {
    const Converter encoder = open_converter(charset.c_str(), code_points);
    if (!encoder) {
        return 1;
    }
    // The difference leaves out whatever the encoder writes once, such as a byte-order mark.
    const auto bytes_for = [&encoder](std::size_t letters) -> std::size_t {
        iconv(encoder.get(), nullptr, nullptr, nullptr, nullptr);
        std::array<CodePoint, 2> in{L'A', L'A'};
        char* src = reinterpret_cast<char*>(in.data());
        std::size_t left = letters * sizeof(CodePoint);
        std::array<char, 32> out{};
        char* dst = out.data();
        std::size_t room = out.size();
        if (iconv(encoder.get(), &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
            return 0;
        }
        return out.size() - room;
    };
    const std::size_t one = bytes_for(1);
    const std::size_t two = bytes_for(2);
    return two > one ? two - one : 1;
}

/// The decoders that this thread has opened. Opening one costs more than converting a short
/// text (the C library may load and unload a converter module each time), so they stay open
/// until the thread ends. Web pages name any charset they like, so of those only the few used
/// last are kept; a name that iconv does not know is never kept.
class ThreadDecoders {
  public:
    struct Kept {
        std::string charset;
        Converter decoder;
        std::size_t unit;
    };

    iconv_t utf16() {
        if (!utf16_) {
            utf16_ = open_converter(code_points, "UTF-16LE");
        }
        return utf16_.get();
    }

    /// The decoder of `charset`, now the most recently used; null when iconv knows no such
    /// charset. It stays valid until the next call.
    const Kept* find_or_open(const std::string& charset) {
        const auto hit = std::find_if(recent_.begin(), recent_.end(),
                                      [&](const Kept& k) { return k.charset == charset; });
        if (hit != recent_.end()) {
            std::rotate(recent_.begin(), hit, hit + 1);
            return &recent_.front();
        }
        Converter opened = open_converter(code_points, charset.c_str());
        if (!opened) {
            return nullptr;
        }
        if (recent_.size() == max_recent) {
            recent_.pop_back();
        }
        recent_.insert(recent_.begin(), Kept{charset, std::move(opened), unit_size(charset)});
        return &recent_.front();
    }

  private:
    static constexpr std::size_t max_recent = 4;

    Converter utf16_;
    std::vector<Kept> recent_;  // the most recently used first
};

ThreadDecoders& thread_decoders() {
    thread_local ThreadDecoders decoders;
    return decoders;
}

}  // namespace

Converter open_converter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // (iconv_t)-1 is iconv_open's documented failure value.
    if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return nullptr;
    }
    return Converter(cd);
}

CharsetDecoder::CharsetDecoder(const std::string& charset) {
    if (keeps_state_across_reset(charset)) {
        own_ = open_converter(code_points, charset.c_str());
        decoder_ = own_.get();
        if (decoder_ != nullptr) {
            unit_ = unit_size(charset);
        }
        return;
    }
    if (const ThreadDecoders::Kept* kept = thread_decoders().find_or_open(charset)) {
        decoder_ = kept->decoder.get();
        unit_ = kept->unit;
    }
}

iconv_t utf16_decoder() {
    return thread_decoders().utf16();
}
