#pragma once

#include <string_view>
#include <vector>

/// The values of the lines of `block` (header lines separated by CR LF) named `lower_name`,
/// the name compared without regard to case: each the rest of its line after the colon, as
/// it came, in the order of the lines.
std::vector<std::string_view> header_field_values(std::string_view block,
                                                  std::string_view lower_name);

/// Whether the Content-Length values of `block`, on one line or several and separated by
/// commas, all name one length (or there is none). Values that differ leave the response
/// with no length that it can be trusted with (RFC 9112, 6.3).
bool content_lengths_agree(std::string_view block);
