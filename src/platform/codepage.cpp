#include "codepage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "codepage_encoders.h"
#include "codepage_iconv.h"
#include "codepage_tables.h"

namespace {

/// How many bytes a UTF-8 sequence that does not decode, at the front of `rest`, takes.
using StepFn = std::size_t (*)(std::string_view rest);

std::size_t one_byte(std::string_view /*rest*/) {
    return 1;
}

/// A lead byte and the continuation bytes that follow it, as far as the lead announces;
/// a truncated sequence stops at the first byte that is no continuation, so the character
/// after it survives.
std::size_t utf8_char(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest.front());
    std::size_t n = 1;
    if (lead >= 0xF0) {
        n = 4;
    } else if (lead >= 0xE0) {
        n = 3;
    } else if (lead >= 0xC0) {
        n = 2;
    }
    std::size_t k = 1;
    while (k < n && k < rest.size() && (static_cast<unsigned char>(rest[k]) & 0xC0) == 0x80) {
        ++k;
    }
    return k;
}

/// Whether `charset` is "utf-8" or "utf8" in any case, which utf8_sequence reads. The C
/// library's other names for UTF-8 go to its decoder, which reads the same.
bool names_utf8(std::string_view charset) {
    const std::string name = lower_ascii(charset);
    return name == "utf-8" || name == "utf8";
}

/// UTF-8, read by utf8_sequence.
struct Utf8Input {
    StepFn step;
};

/// Any other charset, read by the C library's decoder, which is reset before each pass so that
/// nothing of an earlier text carries over. A sequence that does not decode takes one code unit
/// of the charset (`unit` bytes), so what follows is read in step.
struct IconvInput {
    iconv_t decoder;
    std::size_t unit;
};

/// How a conversion reads its input.
struct Reading {
    std::variant<Utf8Input, IconvInput> input;
    /// A Text ends at its first zero byte, so what follows U+0000 need not be converted.
    bool stop_at_zero = false;
    /// Drops a byte-order mark (U+FEFF) that comes first.
    bool drop_byte_order_mark = false;
};

/// The length of the UTF-8 sequence at the front of `rest`, with its code point in `c`, read
/// exactly as the C library's decoder reads it: up to six bytes, the shortest form only, no
/// surrogate. 0 when it reads none there. Read here rather than by the C library, whose
/// decoder would have to be called anew after each sequence it refuses.
std::size_t utf8_sequence(std::string_view rest, char32_t& c) {
    const auto lead = static_cast<unsigned char>(rest.front());
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    if (lead < 0xC0 || lead >= 0xFE) {
        return 0;
    }
    // The length by the lead's high bits, and the least value of that length: anything
    // smaller has a shorter form.
    std::size_t size = 6;
    char32_t least = 0x4000000;
    if (lead < 0xE0) {
        size = 2;
        least = 0x80;
    } else if (lead < 0xF0) {
        size = 3;
        least = 0x800;
    } else if (lead < 0xF8) {
        size = 4;
        least = 0x10000;
    } else if (lead < 0xFC) {
        size = 5;
        least = 0x200000;
    }
    if (rest.size() < size) {
        return 0;
    }
    // The lead keeps the bits below its length marker: 5 for two bytes, down to 1 for six.
    char32_t value = lead & (0x7Fu >> size);
    for (std::size_t k = 1; k < size; ++k) {
        const auto next = static_cast<unsigned char>(rest[k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (next & 0x3F);
    }
    if (value < least || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    c = value;
    return size;
}

/// for_each_code_point for UTF-8.
template <typename Each>
void for_each_utf8_code_point(const Reading& reading, StepFn step, std::string_view in, Each each) {
    std::size_t i = 0;
    if (reading.drop_byte_order_mark && in.starts_with("\xEF\xBB\xBF")) {
        i = 3;
    }
    while (i < in.size()) {
        const std::string_view rest = in.substr(i);
        char32_t c = 0;
        std::size_t size = utf8_sequence(rest, c);
        if (size == 0) {
            c = U'?';
            size = std::min(step(rest), rest.size());
        }
        if ((c == 0 && reading.stop_at_zero) || !each(c)) {
            return;
        }
        i += size;
    }
}

/// Hands `each` the code points of `in`, in order, until it returns false. Where a sequence
/// cannot be decoded, "?" stands for it and the sequence is stepped over, so nothing after it
/// is lost.
template <typename Each>
void for_each_code_point(const Reading& reading, std::string_view in, Each each) {
    if (const auto* utf8 = std::get_if<Utf8Input>(&reading.input)) {
        for_each_utf8_code_point(reading, utf8->step, in, each);
        return;
    }
    const auto& input = std::get<IconvInput>(reading.input);
    iconv(input.decoder, nullptr, nullptr, nullptr, nullptr);
    // One place more than iconv is offered, for the "?" of a sequence it stops at.
    std::array<CodePoint, 4096> decoded{};
    // iconv takes non-const pointers but never writes through the source.
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    bool first = true;
    bool flushed = false;
    while (!flushed) {
        char* dst = reinterpret_cast<char*>(decoded.data());
        std::size_t room = sizeof decoded - sizeof(CodePoint);
        // Once the input is used up, the decoder gives what it still holds: some (those of
        // windows-1258 and windows-1255, say) keep a letter back until they see whether a
        // combining mark follows it, which would lose a page's last letter.
        flushed = left == 0;
        const bool failed = (flushed ? iconv(input.decoder, nullptr, nullptr, &dst, &room)
                                     : iconv(input.decoder, &src, &left, &dst, &room)) ==
                                static_cast<std::size_t>(-1) &&
                            errno != E2BIG && !flushed;
        std::size_t count = decoded.size() - 1 - room / sizeof(CodePoint);
        if (failed) {
            // EILSEQ, or EINVAL for a truncated sequence at the end.
            const std::size_t skip = std::min(input.unit, left);
            src += skip;
            left -= skip;
            decoded.at(count++) = L'?';
        }
        std::size_t i = 0;
        if (first && count > 0) {
            first = false;
            if (reading.drop_byte_order_mark && decoded[0] == 0xFEFF) {
                i = 1;
            }
        }
        for (; i < count; ++i) {
            const auto c = static_cast<char32_t>(decoded[i]);
            if ((c == 0 && reading.stop_at_zero) || !each(c)) {
                return;
            }
        }
    }
}

/// Converts `in` with the reading and `encode`; the empty result when the conversion fails.
template <typename String, typename Encode>
String convert(const Reading& reading, std::string_view in, Encode encode) {
    return encode_all<String>([&](auto each) { for_each_code_point(reading, in, each); }, encode)
        .value_or(String());
}

/// Hands `each` the code points of code page 936 bytes by the table of its characters, "?"
/// for each character as decoded_char_size_at splits them that the code page lacks or that
/// is malformed, exactly as the C library's decoder would have it: a lead byte with a valid
/// second byte is one character even where the code page assigns it nothing (A1 5C is one
/// "?", never "?" and a backslash).
template <typename Each>
void for_each_gbk_code_point(const GbkChars& chars, std::string_view in, Each each) {
    std::size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<unsigned char>(in[i]);
        char16_t c = lead;
        std::size_t size = 1;
        if (lead >= 0x80) {
            size = decoded_char_size_at(in, i);
            c = size == 2 ? chars.pair(lead, static_cast<unsigned char>(in[i + 1]))
                          : chars.single(lead);
            if (c == 0) {
                c = u'?';
            }
        }
        if (!each(c)) {
            return;
        }
        i += size;
    }
}

/// Converts code page 936 bytes with `encode`; empty when iconv lacks the code page or the
/// conversion fails.
template <typename String, typename Encode>
String convert_gbk(std::string_view gbk, Encode encode) {
    const GbkChars& chars = GbkChars::table();
    if (chars.empty()) {
        return String();
    }
    return encode_all<String>([&](auto each) { for_each_gbk_code_point(chars, gbk, each); }, encode)
        .value_or(String());
}

/// Converts to a Text, which ends at its first zero byte, of at most `max_bytes`; the empty
/// text when iconv lacks the code page or the conversion fails.
BoundedText decode_to_text(Reading reading, std::string_view in,
                           std::size_t max_bytes = std::numeric_limits<std::size_t>::max()) {
    const GbkForms& forms = GbkForms::table();
    if (forms.empty()) {
        return {};
    }
    reading.stop_at_zero = true;
    auto encoded = encode_within<std::string>(
        [&](auto each) { for_each_code_point(reading, in, each); }, GbkEncoder(forms), max_bytes);
    if (!encoded) {
        return {};
    }
    return BoundedText{.text = Text(std::move(encoded->text)), .cut_short = encoded->cut_short};
}

/// Calls `read` with the input of a text in `charset` and returns what it gives; std::nullopt
/// when no converter knows the charset.
template <typename Read>
auto read_charset(const std::string& charset, Read read)
    -> std::optional<decltype(read(Utf8Input{}))> {
    if (names_utf8(charset)) {
        // A page is read as the C library reads it, a byte at a time past what it refuses.
        return read(Utf8Input{one_byte});
    }
    const CharsetDecoder decoder(charset);
    if (!decoder) {
        return std::nullopt;
    }
    return read(IconvInput{decoder.get(), decoder.unit()});
}

}  // namespace

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII is the same bytes in code page 936 and UTF-8 and the same code units in UTF-16, and
// much of what passes here is ASCII alone, so that is copied as it is.

std::string gbk_bytes_to_utf8(std::string_view gbk) {
    if (is_ascii(gbk)) {
        return std::string(gbk);
    }
    return convert_gbk<std::string>(gbk, Utf8Encoder());
}

std::optional<std::string> charset_bytes_to_utf8(std::string_view bytes,
                                                 const std::string& charset) {
    return read_charset(charset, [&](auto input) {
        return convert<std::string>(Reading{.input = input}, bytes, Utf8Encoder());
    });
}

std::optional<BoundedText> charset_bytes_to_text(std::string_view bytes, const std::string& charset,
                                                 std::size_t max_bytes) {
    return read_charset(charset, [&](auto input) {
        return decode_to_text(Reading{.input = input, .drop_byte_order_mark = true}, bytes,
                              max_bytes);
    });
}

std::optional<Text> charset_bytes_to_text(std::string_view bytes, const std::string& charset) {
    auto bounded = charset_bytes_to_text(bytes, charset, std::numeric_limits<std::size_t>::max());
    if (!bounded) {
        return std::nullopt;
    }
    return std::move(bounded->text);
}

std::string gbk_to_utf8(const Text& text) {
    return gbk_bytes_to_utf8(text.bytes());
}

Text utf8_to_gbk(std::string_view utf8) {
    if (is_ascii(utf8)) {
        return Text(utf8);
    }
    return decode_to_text(Reading{.input = Utf8Input{utf8_char}}, utf8).text;
}

std::u16string gbk_to_utf16(const Text& text) {
    const std::string& gbk = text.bytes();
    if (is_ascii(gbk)) {
        std::u16string out(gbk.size(), u'\0');
        std::transform(gbk.begin(), gbk.end(), out.begin(),
                       [](char c) { return static_cast<char16_t>(c); });
        return out;
    }
    return convert_gbk<std::u16string>(gbk, Utf16Encoder());
}

Text utf16_to_gbk(std::u16string_view utf16) {
    if (std::all_of(utf16.begin(), utf16.end(), [](char16_t unit) { return unit < 0x80; })) {
        std::string out(utf16.size(), '\0');
        std::transform(utf16.begin(), utf16.end(), out.begin(),
                       [](char16_t unit) { return static_cast<char>(unit); });
        return Text(out);
    }
    const std::string_view in(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    iconv_t decoder = utf16_decoder();
    if (decoder == nullptr) {
        return {};
    }
    return decode_to_text(Reading{.input = IconvInput{decoder, 2}}, in).text;
}

std::size_t decoded_char_size_at(std::string_view gbk, std::size_t index) {
    const auto lead = static_cast<unsigned char>(gbk[index]);
    if (lead < 0x81 || lead == 0xFF || index + 1 >= gbk.size()) {
        return 1;
    }
    const auto second = static_cast<unsigned char>(gbk[index + 1]);
    const bool valid_second =
        (second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE);
    return valid_second ? 2 : 1;
}

std::string_view escaper_char_at(std::string_view gbk, std::size_t index) {
    const std::size_t size = decoded_char_size_at(gbk, index);
    const auto byte = static_cast<unsigned char>(gbk[index]);
    if (size == 1 && byte >= 0x81 && byte <= 0xFE) {
        return "?";
    }
    return gbk.substr(index, size);
}
