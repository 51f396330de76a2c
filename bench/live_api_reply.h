/*
 * Builds one fixed UTF-8 JSON reply for the benchmarks: a head object holding the two stream
 * addresses, then sku entries appended until the text reaches 1900 bytes, then a closing tail that
 * ends the array and the objects.
 */
#pragma once

#include <string>

/// A reply of the live-broadcast API's shape, in UTF-8, padded to about 2 KB.
inline std::string live_api_reply() {
    std::string utf8 =
        R"({"code":"0","success":true,"message":"","data":{"liveId":"12345678","status":1,)"
        R"("title":"直播间 新品发布会","screen":0,"videoUrl":"https:\/\/live-pull.example.)"
        R"(com\/live\/12345678.m3u8?auth_key=1700000000-0-0-0123456789abcdef0123456789abcdef",)"
        R"("h5VideoUrl":"https:\/\/live-pull.example.com\/live\/12345678_h5.m3u8?auth_key=1700)"
        R"(000000-0-0-fedcba9876543210fedcba9876543210","author":{"name":"店铺官方",)"
        R"("avatar":"https:\/\/img.example.com\/a.jpg","followed":false},"skus":[)";
    // The length is checked only between entries, so the last entry can carry the string past 1900
    // bytes; `i` numbers the entries from 0.
    for (int i = 0; utf8.size() < 1900; ++i) {
        if (i > 0) {
            utf8 += ",";
        }
        utf8 += R"({"skuId":")" + std::to_string(100000 + i) + R"(","name":"商品\u540d\u79f0 )" +
                std::to_string(i) + R"(","price":)" + std::to_string(19.9 + i) + "}";
    }
    utf8 += R"(],"startTime":1700000000000,"extra":null}})";
    return utf8;
}
