/*
 * Pulls named field values out of a CR LF header block, and checks that its Content-Length values
 * all name one length, which it reads through the same lookup.
 */
#include "transport_header_fields.h"

#include <optional>

#include "text.h"

// A line with no colon is skipped. The name is lowered but not trimmed, so a blank before the
// colon stops it matching. The value keeps its leading blanks.
std::vector<std::string_view> header_field_values(std::string_view block,
                                                  std::string_view lower_name) {
    std::vector<std::string_view> values;
    for (const std::string_view line : crlf_lines(block)) {
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && lower_ascii(line.substr(0, colon)) == lower_name) {
            values.push_back(line.substr(colon + 1));
        }
    }
    return values;
}

// Items are compared as text once trimmed and stripped of leading zeros: "5, 05" agree, "5, 6" do
// not, and "000" is kept as "0". Empty items are skipped.
bool content_lengths_agree(std::string_view block) {
    std::optional<std::string_view> first;
    for (const std::string_view value : header_field_values(block, "content-length")) {
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            std::string_view item = trim_blanks(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            // Leading zeros name the same length: "05" is 5.
            while (item.size() > 1 && item.front() == '0') {
                item.remove_prefix(1);
            }
            if (item.empty()) {
                continue;
            }
            if (first && *first != item) {
                return false;
            }
            first = item;
        }
    }
    return true;
}
