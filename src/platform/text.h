#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

/// A string of code page 936 (GBK) bytes. Lengths and positions count bytes, positions
/// start at 1, and a byte of 128 or more starts a double-byte character. Like the
/// NUL-terminated strings it models, a Text never holds a zero byte: construction stops
/// at the first one. The empty text and a missing text are one value.
///
/// The constructor is explicit so that a UTF-8 std::string never passes for a Text by
/// accident; literals in the (UTF-8) sources go through text_literal().
class Text {
  public:
    Text() = default;
    explicit Text(std::string_view gbk_bytes);
    /// Takes the bytes over rather than copying them (a page of many megabytes comes here).
    explicit Text(std::string&& gbk_bytes);
    explicit Text(const char* gbk_bytes) : Text(std::string_view(gbk_bytes)) {}

    [[nodiscard]] const std::string& bytes() const { return bytes_; }
    [[nodiscard]] const char* c_str() const { return bytes_.c_str(); }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] bool empty() const { return bytes_.empty(); }

    Text& operator+=(const Text& other) {
        bytes_ += other.bytes_;
        return *this;
    }
    friend Text operator+(Text a, const Text& b) { return a += b; }
    friend bool operator==(const Text&, const Text&) = default;
    friend std::strong_ordering operator<=>(const Text&, const Text&) = default;

  private:
    std::string bytes_;
};

/// A counted byte string; it may hold zero bytes. Empty and missing are one value.
class Bytes {
  public:
    Bytes() = default;
    explicit Bytes(std::string data) : data_(std::move(data)) {}
    Bytes(const void* data, std::size_t size) : data_(static_cast<const char*>(data), size) {}

    [[nodiscard]] const std::string& str() const { return data_; }
    [[nodiscard]] std::string& str() { return data_; }
    [[nodiscard]] std::size_t size() const { return data_.size(); }
    [[nodiscard]] bool empty() const { return data_.empty(); }

    Bytes& operator+=(const Bytes& other) {
        data_ += other.data_;
        return *this;
    }
    friend bool operator==(const Bytes&, const Bytes&) = default;

  private:
    std::string data_;
};

/// An ordered list of texts, indexed from 1.
class TextList {
  public:
    TextList() = default;
    TextList(std::initializer_list<Text> items) : items_(items) {}

    [[nodiscard]] int count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] bool empty() const { return items_.empty(); }
    /// The item at a 1-based index; the empty text outside 1..count().
    [[nodiscard]] Text at(int index) const;
    void append(Text item) { items_.push_back(std::move(item)); }
    void clear() { items_.clear(); }

    [[nodiscard]] auto begin() const { return items_.begin(); }
    [[nodiscard]] auto end() const { return items_.end(); }
    friend bool operator==(const TextList&, const TextList&) = default;

  private:
    std::vector<Text> items_;
};

/// Bytes in the character that starts at 0-based byte `index` of a code page 936 string:
/// 2 for a byte of 128 or more that has a byte after it, otherwise 1. The one rule by which
/// every routine steps over double-byte characters.
std::size_t char_size_at(std::string_view gbk, std::size_t index);

/// Start position meaning "the whole text" for the reverse search.
inline constexpr int whole_text = std::numeric_limits<int>::max();

/// The Text for a literal written in the UTF-8 sources; the one crossing from source
/// literals to code page 936 ("?" for what the code page lacks).
Text text_literal(std::string_view utf8);

int text_length(const Text& text);
/// The first `count` bytes, clipped to the text; empty for a count below 1.
Text text_left(const Text& text, int count);
/// The last `count` bytes, clipped to the text; empty for a count below 1.
Text text_right(const Text& text, int count);
/// `count` bytes from 1-based `start` (a start below 1 reads as 1), clipped to the text.
Text text_mid(const Text& text, int start, int count);

/// Forward search from byte position `start` (1 or less: from the first byte; beyond the
/// length: nothing). Steps one character at a time, so no occurrence starts on the second
/// byte of a double-byte character. An empty `sought` is found at 1 when the searched
/// stretch is not empty. Returns the 1-based position or -1. `ignore_case` folds ASCII
/// letters only.
int find_text(const Text& text, const Text& sought, int start = 1, bool ignore_case = false);
/// find_text on bytes, for callers that walk a text without making a Text of each piece:
/// the 0-based index of the first `sought` (not empty) at or after `from` that starts a
/// character, with case; std::string_view::npos when there is none.
std::size_t find_on_char_boundary(std::string_view s, std::string_view sought,
                                  std::size_t from = 0);

/// Bytes from the network (a header block, a line protocol) as lines, split at the bytes
/// CR LF and nothing else: the text routines step over double-byte characters and would
/// join a lead byte with the CR after it. A last piece without CR LF is a line too.
std::vector<std::string_view> crlf_lines(std::string_view bytes);
/// The last occurrence lying wholly within the first `start` - 1 bytes (`start` of the
/// length plus one or more, or `whole_text`: the whole text; 1 or less: nothing).
/// Otherwise as find_text.
int find_text_reverse(const Text& text, const Text& sought, int start = whole_text,
                      bool ignore_case = false);
/// Byte-for-byte, case-sensitive prefix test; a text shorter than the prefix fails.
bool text_starts_with(const Text& text, const Text& prefix);
/// Replaces occurrences of `sought`, left to right without overlap, stepping over
/// double-byte characters whole, from position `start` (1 or less: the first byte),
/// at most `count` of them (0 or less: all). An empty `sought` changes nothing.
Text replace_text(const Text& text, const Text& sought, const Text& replacement, int start = 1,
                  int count = 0, bool case_sensitive = true);
/// Splits at every `separator`. The empty text gives no item; an empty piece between two
/// separators or before the first counts, an empty piece after the last does not. An
/// empty separator gives the whole text as the one item. At most `max_items` items when
/// it is above 0.
TextList split_text(const Text& text, const Text& separator, int max_items = 0);
/// Whether the text's last byte opens a double-byte character whose second byte is missing
/// (a text cut in the middle of a character).
bool ends_inside_character(const Text& text);
/// Removes ASCII spaces (32) and ideographic spaces (161 161) at both ends; nothing else.
Text trim(const Text& text);
/// Upper-cases ASCII a-z; double-byte characters pass unchanged.
Text to_upper(const Text& text);
/// Lower-cases ASCII A-Z; double-byte characters pass unchanged.
Text to_lower(const Text& text);
/// Bytes from the network (names, schemes, hosts, attributes) with every ASCII A-Z in
/// lower case, byte by byte: protocol text has no double-byte characters to step over.
std::string lower_ascii(std::string_view bytes);
/// Bytes from the network without the blanks and tabs at either end, as header values and
/// their parts are read.
std::string_view trim_blanks(std::string_view bytes);
/// The one-byte text of `code` (0 to 255); the empty text for 0 or outside that range.
Text char_from_code(int code);
/// The byte at 1-based `position`, 0 outside the text.
int char_code(const Text& text, int position = 1);
/// `count` ASCII spaces.
Text blank_text(int count);
/// Negative, zero or positive as `a` sorts before, with or after `b`. Without
/// `case_sensitive` ASCII letters compare without regard to case; a double-byte
/// character always compares as a whole.
int compare_text(const Text& a, const Text& b, bool case_sensitive = true);
/// The decimal form of a number.
Text to_text(std::int64_t number);
/// The bytes up to, not including, the first zero byte.
Text to_text(const Bytes& bytes);
/// The text's bytes without a terminator.
Bytes to_bytes(const Text& text);
/// The leading decimal integer of a text (blanks and a sign allowed), 0 when none.
int to_int(const Text& text);

int bytes_length(const Bytes& bytes);
Bytes bytes_left(const Bytes& bytes, int count);
/// `count` bytes from 1-based `start`, clipped to the value.
Bytes bytes_mid(const Bytes& bytes, int start, int count);
/// `count` zero bytes (empty for a count below 1).
Bytes blank_bytes(int count);
/// A counted stretch of memory as Bytes (empty for a null address or a size below 1).
Bytes bytes_from_address(const void* address, int size);

enum class BytesValueType { text = 10 };
/// Reads a value of the given type from the front of `bytes`: for text, the bytes up to
/// the first zero byte.
Text bytes_value(const Bytes& bytes, BytesValueType type);
