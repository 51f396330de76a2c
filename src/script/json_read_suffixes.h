#pragma once

// A text stored by JsonObject::set in plain-text mode holds each backslash as the
// placeholder U+2400 (str_Code) inside the engine. Every read that hands a string out ends
// its script with one of these suffixes, which turn the placeholders back inside the engine.

/// For a plain text: each placeholder becomes one backslash.
inline constexpr const char* text_read_suffix = R"(.replace(str_reg, '\\'))";
/// For a JSON text: each placeholder, which can only stand inside a JSON string, becomes
/// the JSON escape of a backslash, so that the text parses back to the stored value.
inline constexpr const char* json_read_suffix = R"(.replace(str_reg, '\\\\'))";
