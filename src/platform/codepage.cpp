#include "codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

/// How many input bytes to skip over an unconvertible sequence at the front of `rest`.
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

struct IconvCloser {
    using pointer = iconv_t;
    void operator()(iconv_t cd) const noexcept { iconv_close(cd); }
};
/// An open iconv descriptor, or none when iconv knows no converter between the two.
using Converter = std::unique_ptr<void, IconvCloser>;

Converter open_converter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // (iconv_t)-1 is iconv_open's documented failure value.
    if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return nullptr;
    }
    return Converter(cd);
}

/// Every conversion runs in two steps through code points: the C library decodes the input
/// into its own form of them ("WCHAR_T", UCS-4 in the host's order), which its every
/// converter reaches in one step, and our code encodes them. A conversion of several steps
/// inside the C library runs its first step again after each character that the last step
/// refuses, which made a text of such characters cost thousands of times more.
using CodePoint = wchar_t;
static_assert(sizeof(CodePoint) == sizeof(char32_t));
constexpr const char* code_points = "WCHAR_T";

/// Whether iconv would take `charset` for UTF-8, which is read here instead (utf8_sequence).
bool names_utf8(std::string_view charset) {
    const std::string name = lower_ascii(charset);
    return name == "utf-8" || name == "utf8";
}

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

/// The code page 936 form of each character of the Basic Multilingual Plane, as the C
/// library's encoder writes it: 0 for none (and for ASCII, which is its own form), the byte
/// itself for the one single byte above ASCII (0x80, the euro sign), lead << 8 | second for
/// a pair. The code page has nothing beyond that plane. Empty when iconv lacks the code page.
std::vector<std::uint16_t> gbk_forms() {
    const Converter encoder = open_converter("CP936", code_points);
    if (!encoder) {
        return {};
    }
    std::vector<std::uint16_t> forms(0x10000);
    for (std::size_t c = 0x80; c < forms.size(); ++c) {
        auto in = static_cast<CodePoint>(c);
        char* src = reinterpret_cast<char*>(&in);
        std::size_t left = sizeof in;
        std::array<unsigned char, 4> out{};
        char* dst = reinterpret_cast<char*>(out.data());
        std::size_t room = out.size();
        if (iconv(encoder.get(), &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
            continue;
        }
        forms.at(c) =
            out.size() - room == 1 ? out[0] : static_cast<std::uint16_t>(out[0] << 8 | out[1]);
    }
    return forms;
}

/// The characters of code page 936 as the C library's decoder reads them: for each pair of a
/// lead byte 0x81-0xFE and a second byte 0x40-0xFE, and for each byte 0x80-0xFF read alone,
/// its code point, or 0 where it reads none. Every one lies in the Basic Multilingual Plane.
class GbkChars {
  public:
    /// Empty when iconv lacks the code page.
    static GbkChars read() {
        const Converter decoder = open_converter(code_points, "CP936");
        GbkChars chars;
        if (!decoder) {
            return chars;
        }
        chars.pairs_.resize(leads * seconds);
        for (std::size_t lead = 0x81; lead <= 0xFE; ++lead) {
            for (std::size_t second = 0x40; second <= 0xFE; ++second) {
                chars.pairs_.at(index(lead, second)) = decode(decoder.get(), {lead, second});
            }
        }
        for (std::size_t byte = 0x80; byte <= 0xFF; ++byte) {
            chars.singles_.at(byte - 0x80) = decode(decoder.get(), {byte});
        }
        return chars;
    }

    [[nodiscard]] bool empty() const { return pairs_.empty(); }
    [[nodiscard]] char16_t pair(unsigned char lead, unsigned char second) const {
        return pairs_[index(lead, second)];
    }
    [[nodiscard]] char16_t single(unsigned char byte) const { return singles_[byte - 0x80]; }

  private:
    static constexpr std::size_t leads = 0xFE - 0x81 + 1;
    static constexpr std::size_t seconds = 0xFE - 0x40 + 1;

    static std::size_t index(std::size_t lead, std::size_t second) {
        return (lead - 0x81) * seconds + (second - 0x40);
    }

    /// The one code point that `bytes` decode to in all; 0 for anything else.
    static char16_t decode(iconv_t decoder, std::initializer_list<std::size_t> bytes) {
        std::array<char, 2> in{};
        std::transform(bytes.begin(), bytes.end(), in.begin(),
                       [](std::size_t b) { return static_cast<char>(b); });
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        char* src = in.data();
        std::size_t left = bytes.size();
        std::array<CodePoint, 2> out{};
        char* dst = reinterpret_cast<char*>(out.data());
        std::size_t room = sizeof out;
        if (iconv(decoder, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) ||
            room != sizeof(CodePoint) || out[0] > 0xFFFF) {
            return 0;
        }
        return static_cast<char16_t>(out[0]);
    }

    std::vector<char16_t> pairs_;
    std::array<char16_t, 0x80> singles_{};
};

/// The converters that this thread has opened. Opening one costs more than converting a
/// short text (the C library may load and unload a converter module each time), so they
/// stay open until the thread ends. Web pages name any charset they like, so of those only
/// the few used last are kept; a name that iconv does not know is never kept.
class ConverterCache {
  public:
    /// A decoder of this thread's, and the bytes of one code unit of its charset.
    struct Decoder {
        iconv_t decoder;
        std::size_t unit;
    };

    /// The decoder of UTF-16 (little-endian), kept open once used; null when iconv lacks it.
    iconv_t utf16_decoder() {
        if (!utf16_) {
            utf16_ = open_converter(code_points, "UTF-16LE");
        }
        return utf16_.get();
    }

    /// The decoder of `charset`, now the most recently used; std::nullopt when iconv knows no
    /// such charset. It stays valid until the next call on this thread.
    std::optional<Decoder> decoder(const std::string& charset) {
        const auto hit = std::find_if(recent_.begin(), recent_.end(),
                                      [&](const Recent& r) { return r.charset == charset; });
        if (hit != recent_.end()) {
            std::rotate(recent_.begin(), hit, hit + 1);
            return recent_.front().decoder();
        }
        Converter opened = open_converter(code_points, charset.c_str());
        if (!opened) {
            return std::nullopt;
        }
        if (recent_.size() == max_recent) {
            recent_.pop_back();
        }
        recent_.insert(recent_.begin(), Recent{charset, std::move(opened), unit_size(charset)});
        return recent_.front().decoder();
    }

    /// See gbk_forms; made on first use, as it takes some tens of thousands of conversions.
    const std::vector<std::uint16_t>& gbk_forms_table() {
        if (!gbk_forms_) {
            gbk_forms_ = gbk_forms();
        }
        return *gbk_forms_;
    }

    /// See GbkChars; read on first use, as it takes some tens of thousands of conversions.
    const GbkChars& gbk_chars_table() {
        if (!gbk_chars_) {
            gbk_chars_ = GbkChars::read();
        }
        return *gbk_chars_;
    }

  private:
    struct Recent {
        std::string charset;
        Converter converter;
        std::size_t unit;

        [[nodiscard]] Decoder decoder() const { return {converter.get(), unit}; }
    };
    static constexpr std::size_t max_recent = 4;

    Converter utf16_;
    std::vector<Recent> recent_;  // the most recently used first
    std::optional<std::vector<std::uint16_t>> gbk_forms_;
    std::optional<GbkChars> gbk_chars_;
};

ConverterCache& converters() {
    thread_local ConverterCache cache;
    return cache;
}

/// UTF-8, read by utf8_sequence. `step` says how many bytes a sequence that does not decode
/// takes.
struct Utf8Input {
    StepFn step;
};

/// Any other charset, read by the C library's decoder, which starts from its initial state for
/// each text so that nothing of an earlier one carries over. A sequence that does not decode
/// takes one code unit of the charset (`unit` bytes), so what follows is read in step.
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
/// surrogate. 0 when it reads none there. The C library's decoder is called anew after each
/// sequence it refuses, which made a page of malformed bytes cost ten times a valid one.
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
        if (c == 0 && reading.stop_at_zero) {
            return;
        }
        each(c);
        i += size;
    }
}

/// Hands `each` the code points of `in`, in order. Where a sequence cannot be decoded, "?"
/// stands for it and the sequence is stepped over, so nothing after it is lost.
template <typename Each>
void for_each_code_point(const Reading& reading, std::string_view in, Each each) {
    if (const auto* utf8 = std::get_if<Utf8Input>(&reading.input)) {
        for_each_utf8_code_point(reading, utf8->step, in, each);
        return;
    }
    const auto [decoder, unit] = std::get<IconvInput>(reading.input);
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    // One place more than iconv is offered, for the "?" of a sequence it stops at.
    std::array<CodePoint, 4096> decoded{};
    // iconv takes non-const pointers but never writes through the source.
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    bool first = true;
    while (left > 0) {
        char* dst = reinterpret_cast<char*>(decoded.data());
        std::size_t room = sizeof decoded - sizeof(CodePoint);
        const bool failed =
            iconv(decoder, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) &&
            errno != E2BIG;
        std::size_t count = decoded.size() - 1 - room / sizeof(CodePoint);
        if (failed) {
            // EILSEQ, or EINVAL for a truncated sequence at the end.
            const std::size_t skip = std::min(unit, left);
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
            if (c == 0 && reading.stop_at_zero) {
                return;
            }
            each(c);
        }
    }
}

/// The result of `walk` (which hands each code point of an input to the function it is given)
/// through `encode`, which writes the code units of one code point (at most four) and
/// returns how many. The input is walked twice, once to count and once to write, so that
/// the result is made once at its exact size: a page of hundreds of megabytes is not held
/// twice over while a growing buffer moves, nor kept with room to spare.
template <typename String, typename Walk, typename Encode>
String encode_all(Walk walk, Encode encode) {
    using Unit = typename String::value_type;
    std::size_t size = 0;
    std::array<Unit, 4> scratch{};
    walk([&](char32_t c) { size += encode(c, scratch.data()); });
    String out(size, Unit{});
    Unit* dst = out.data();
    walk([&](char32_t c) { dst += encode(c, dst); });
    return out;
}

/// Converts `in` with the reading and `encode`.
template <typename String, typename Encode>
String convert(const Reading& reading, std::string_view in, Encode encode) {
    return encode_all<String>([&](auto each) { for_each_code_point(reading, in, each); }, encode);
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
        each(c);
        i += size;
    }
}

/// Converts code page 936 bytes with `encode`; empty when iconv lacks the code page.
template <typename String, typename Encode>
String convert_gbk(std::string_view gbk, Encode encode) {
    const GbkChars& chars = converters().gbk_chars_table();
    if (chars.empty()) {
        return String();
    }
    return encode_all<String>([&](auto each) { for_each_gbk_code_point(chars, gbk, each); },
                              encode);
}

/// A code point that is no character (a surrogate, or beyond U+10FFFF) becomes "?".
bool is_character(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

std::size_t encode_utf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (!is_character(c)) {
        out[0] = '?';
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

std::size_t encode_utf16(char32_t c, char16_t* out) {
    if (!is_character(c)) {
        out[0] = u'?';
        return 1;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char16_t>(c);
        return 1;
    }
    out[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    return 2;
}

/// Encodes into code page 936 by the table of its forms, "?" for a character it lacks; tag
/// characters (U+E0000-E007F) give nothing, as the C library's encoders drop them.
class GbkEncoder {
  public:
    explicit GbkEncoder(const std::vector<std::uint16_t>& forms) : forms_(forms) {}

    std::size_t operator()(char32_t c, char* out) const {
        if (c < 0x80) {
            out[0] = static_cast<char>(c);
            return 1;
        }
        if (c >> 7 == 0xE0000 >> 7) {
            return 0;
        }
        const std::uint16_t form = c < forms_.size() ? forms_[c] : 0;
        if (form == 0) {
            out[0] = '?';
            return 1;
        }
        if (form < 0x100) {
            out[0] = static_cast<char>(form);
            return 1;
        }
        out[0] = static_cast<char>(form >> 8);
        out[1] = static_cast<char>(form & 0xFF);
        return 2;
    }

  private:
    const std::vector<std::uint16_t>& forms_;
};

/// Converts to a Text, which ends at its first zero byte; the empty text when iconv lacks the
/// code page.
Text decode_to_text(Reading reading, std::string_view in) {
    const std::vector<std::uint16_t>& forms = converters().gbk_forms_table();
    if (forms.empty()) {
        return Text();
    }
    reading.stop_at_zero = true;
    return Text(convert<std::string>(reading, in, GbkEncoder(forms)));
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
    if (keeps_state_across_reset(charset)) {
        const Converter once = open_converter(code_points, charset.c_str());
        if (!once) {
            return std::nullopt;
        }
        return read(IconvInput{once.get(), unit_size(charset)});
    }
    const auto kept = converters().decoder(charset);
    if (!kept) {
        return std::nullopt;
    }
    return read(IconvInput{kept->decoder, kept->unit});
}

}  // namespace

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII is the same bytes in code page 936 and UTF-8 and the same code units in UTF-16, and
// much of what passes here is ASCII alone, so that goes without iconv.

std::string gbk_bytes_to_utf8(std::string_view gbk) {
    if (is_ascii(gbk)) {
        return std::string(gbk);
    }
    return convert_gbk<std::string>(gbk, encode_utf8);
}

std::optional<std::string> charset_bytes_to_utf8(std::string_view bytes,
                                                 const std::string& charset) {
    return read_charset(charset, [&](auto input) {
        return convert<std::string>(Reading{.input = input}, bytes, encode_utf8);
    });
}

std::optional<Text> charset_bytes_to_text(std::string_view bytes, const std::string& charset) {
    return read_charset(charset, [&](auto input) {
        return decode_to_text(Reading{.input = input, .drop_byte_order_mark = true}, bytes);
    });
}

std::string gbk_to_utf8(const Text& text) {
    return gbk_bytes_to_utf8(text.bytes());
}

Text utf8_to_gbk(std::string_view utf8) {
    if (is_ascii(utf8)) {
        return Text(utf8);
    }
    return decode_to_text(Reading{.input = Utf8Input{utf8_char}}, utf8);
}

std::u16string gbk_to_utf16(const Text& text) {
    const std::string& gbk = text.bytes();
    if (is_ascii(gbk)) {
        std::u16string out(gbk.size(), u'\0');
        std::transform(gbk.begin(), gbk.end(), out.begin(),
                       [](char c) { return static_cast<char16_t>(c); });
        return out;
    }
    return convert_gbk<std::u16string>(gbk, encode_utf16);
}

Text utf16_to_gbk(std::u16string_view utf16) {
    if (std::all_of(utf16.begin(), utf16.end(), [](char16_t unit) { return unit < 0x80; })) {
        std::string out(utf16.size(), '\0');
        std::transform(utf16.begin(), utf16.end(), out.begin(),
                       [](char16_t unit) { return static_cast<char>(unit); });
        return Text(out);
    }
    const std::string_view in(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    iconv_t decoder = converters().utf16_decoder();
    if (decoder == nullptr) {
        return Text();
    }
    return decode_to_text(Reading{.input = IconvInput{decoder, 2}}, in);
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
