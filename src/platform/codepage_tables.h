#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Code page 936's characters as the C library's converters write and read them. Each table
// is asked of the C library once per process, on first use (some tens of thousands of
// conversions), and never changes after; any thread may read it.

/// The code page 936 form of each character of the Basic Multilingual Plane, as the C
/// library's encoder writes it; the code page has nothing beyond that plane.
class GbkForms {
  public:
    /// The table; empty when iconv lacks the code page.
    static const GbkForms& table();

    [[nodiscard]] bool empty() const { return forms_.empty(); }
    /// 0 for none (and for ASCII, which is its own form), the byte itself for the one single
    /// byte above ASCII (0x80, the euro sign), lead << 8 | second for a pair.
    [[nodiscard]] std::uint16_t form(char32_t c) const { return c < forms_.size() ? forms_[c] : 0; }

  private:
    static GbkForms read();

    std::vector<std::uint16_t> forms_;
};

/// The characters of code page 936 as the C library's decoder reads them: for each pair of a
/// lead byte 0x81-0xFE and a second byte 0x40-0xFE, and for each byte 0x80-0xFF read alone,
/// its code point, or 0 where it reads none. Every one lies in the Basic Multilingual Plane.
class GbkChars {
  public:
    /// The table; empty when iconv lacks the code page.
    static const GbkChars& table();

    [[nodiscard]] bool empty() const { return pairs_.empty(); }
    [[nodiscard]] char16_t pair(unsigned char lead, unsigned char second) const {
        return pairs_[index(lead, second)];
    }
    [[nodiscard]] char16_t single(unsigned char byte) const { return singles_[byte - 0x80]; }

  private:
    static constexpr std::size_t leads = 0xFE - 0x81 + 1;
    static constexpr std::size_t seconds = 0xFE - 0x40 + 1;

    static GbkChars read();
    static std::size_t index(std::size_t lead, std::size_t second) {
        return (lead - 0x81) * seconds + (second - 0x40);
    }

    std::vector<char16_t> pairs_;
    std::array<char16_t, 0x80> singles_{};
};
