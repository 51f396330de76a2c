#pragma once

#include <gtest/gtest.h>

#include "json_object.h"
#include "text.h"

inline Text t(const char* ascii) {
    return Text(ascii);
}

/// A document parsed from `json`; the parse is expected to succeed.
inline JsonObject parsed(const char* json) {
    JsonObject doc;
    EXPECT_TRUE(doc.parse(t(json))) << json;
    return doc;
}
