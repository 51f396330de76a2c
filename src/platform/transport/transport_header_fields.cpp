#include "transport_header_fields.h"

#include "text.h"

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
