#pragma once

#include <iconv.h>

#include <cstddef>
#include <memory>
#include <string>

// The C library's converters as the code page conversions use them. Every conversion runs in
// two steps through code points: the C library decodes a named charset into its own form of
// them ("WCHAR_T", UCS-4 in the host's order), which its every converter reaches in one step,
// and our code encodes them: a conversion of several steps inside the C library runs its first
// step again after each character that the last step refuses, which would make a text of such
// characters cost thousands of times more. UTF-8 and code page 936 are read by our own code.

using CodePoint = wchar_t;
static_assert(sizeof(CodePoint) == sizeof(char32_t));
inline constexpr const char* code_points = "WCHAR_T";

struct IconvCloser {
    using pointer = iconv_t;
    void operator()(iconv_t cd) const noexcept { iconv_close(cd); }
};
/// An open iconv descriptor, or none when iconv knows no converter between the two.
using Converter = std::unique_ptr<void, IconvCloser>;

Converter open_converter(const char* to, const char* from);

/// The decoder of a named charset for one text; none when iconv knows no such charset. This
/// thread keeps the decoders of the charsets it met last open, and one of those stays valid
/// until the next CharsetDecoder on this thread; a charset whose decoder keeps a byte order
/// across a reset gets one of its own.
class CharsetDecoder {
  public:
    explicit CharsetDecoder(const std::string& charset);

    explicit operator bool() const { return decoder_ != nullptr; }
    [[nodiscard]] iconv_t get() const { return decoder_; }
    /// The bytes of one code unit of the charset, which a sequence that does not decode
    /// takes, so that what follows is read in step.
    [[nodiscard]] std::size_t unit() const { return unit_; }

  private:
    Converter own_;
    iconv_t decoder_ = nullptr;
    std::size_t unit_ = 1;
};

/// This thread's decoder of UTF-16 (little-endian); null when iconv lacks it.
iconv_t utf16_decoder();
