#include "live_address_fetch.h"

#include "controls.h"
#include "gui_runtime.h"
#include "handlers.h"
#include "http_request.h"
#include "json_object.h"
#include "json_text.h"
#include "live_api_hosts.h"
#include "text_slicing.h"
#include "window_layouts.h"

Text live_request_template() {
    // The body's members in the API's order, compact. "sign", "nonstr", "token",
    // "call_stack" and "session_c" are fixed values of the forms the API takes; "time" is
    // fixed too, not the current time.
    return Text("https://") + live_api_host() +
           Text(
               "/api?appid=h5-live&functionId=getImmediatePlayToM&body="
               R"({"liveId":"VID","message":{"userid":"50070","bussinessid":"live.m","uid":"",)"
               R"("buttonid":"getImmedeatePlayToM",)"
               R"("sign":"378A1EA8AEE170651A56795DA6CF2481187D61FB307119BF54E695F9350193D0",)"
               R"("data":{"is_trust":true,)"
               R"("sign":"378A1EA8AEE170651A56795DA6CF2481187D61FB307119BF54E695F9350193D0",)"
               R"("fpb":"","time":"1609729002851","encrypt":"5","nonstr":"PQbvnZj2ox","jj":"",)"
               R"("token":"ec2354c55fae931186a1bf6759bf0b33","cf_v":"0.0.0",)"
               R"("client_version":"2.1.1","call_stack":"535c812b8201aa592d0f80e9369ea559",)"
               R"("session_c":"28187970036549352"}}})");
}

Text live_request_headers() {
    // The two empty lines are part of the block; normalising the header lines drops them.
    return Text(
               "\r\nCookie: wxa_level=1\r\nX-Requested-With: com.android.browser\r\n\r\n"
               "Referer: https://") +
           live_site_host() + Text("/\r\n");
}

void on_fetch_click() {
    start_thread(fetch_thread);
}

void fetch_thread() {
    try {
        fetch_live_address();
    } catch (...) {
        // Out of memory, mostly: the fetch found nothing, and the program goes on.
        try {
            write_control_text(main_window::stream_address_label, Text());
        } catch (...) {
        }
    }
}

void fetch_live_address() {
    JsonObject reply;  // one per fetch, with its own script engine; gone when the fetch ends

    const Text page_address = read_control_text(main_window::page_address_box);
    const Text live_id = text_between(page_address, Text("#/"), Text("?"));
    HttpRequestParams request;
    request.url = replace_text(live_request_template(), Text("VID"), live_id);
    request.headers_in = live_request_headers();
    HttpResponse response;
    const Text body = http_request(request, response);

    // The reply comes from outside and parse runs its text as script: only a JSON object
    // text, which is a literal to the engine, goes there. Anything else is only read as text.
    Text video_address;
    Text h5_address;
    if (is_json_object_text(body) && reply.parse(body)) {
        video_address = reply.get(Text("data.videoUrl"));
        h5_address = reply.get(Text("data.h5VideoUrl"));
    } else {
        video_address = text_between(body, Text(R"("videoUrl" : ")"), Text("\""));
        h5_address = text_between(body, Text(R"("h5VideoUrl" : ")"), Text("\""));
    }

    Text shown_address;
    if (find_text(video_address, Text("m3u8")) > 0) {
        shown_address = video_address;
    }
    if (find_text(h5_address, Text("m3u8")) > 0) {
        shown_address = h5_address;
    }
    write_control_text(main_window::stream_address_label, shown_address);
}
