#include "live_address_fetch.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app_fixture.h"
#include "codepage.h"
#include "controls.h"
#include "live_api_hosts.h"
#include "live_api_port.h"
#include "local_http_server.h"
#include "raw_http_server.h"
#include "test_certificates.h"
#include "window_layouts.h"

// The fetch as the user starts it, against a local HTTPS API server on the port that this
// binary's API host names.

namespace {

/// What the label shows before each fetch: a fetch always replaces it.
constexpr const char* old_address = "https://old.example/旧地址.m3u8";

std::string label_text() {
    return gbk_to_utf8(read_control_text(main_window::stream_address_label));
}

class LiveAddressFetchTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Before any thread of the window reads the environment.
        if (!certificates_) {
            certificates_ = std::make_unique<TestCertificates>();
        }
    }

    void SetUp() override {
        ASSERT_TRUE(certificates_->made());
        window_ = start_main_window();
        ASSERT_NE(window_, nullptr);
    }

    // The window lives as long as the process: the tests after these ones find the two
    // controls empty, as the window starts.
    void TearDown() override {
        write_control_text(main_window::page_address_box, Text());
        write_control_text(main_window::stream_address_label, Text());
    }

    template <typename T>
    T* control(const char* name) {
        return window_->findChild<T*>(QString::fromUtf8(name));
    }

    /// Shows the old address, puts `page_address` into the address box and clicks
    /// "开始获取"; returns at once.
    void click_fetch(const std::string& page_address) {
        write_control_text(main_window::stream_address_label, utf8_to_gbk(old_address));
        write_control_text(main_window::page_address_box, utf8_to_gbk(page_address));
        QTest::mouseClick(control<QPushButton>("按钮_菜单5"), Qt::LeftButton);
    }

    /// Handles events until the label no longer shows `shown` (at most a minute); the
    /// label's text then.
    static std::string label_after(const std::string& shown) {
        for (int i = 0; i < 3000 && label_text() == shown; ++i) {
            QTest::qWait(20);
        }
        return label_text();
    }

    /// One whole fetch: what the label shows when it has ended.
    std::string fetch(const std::string& page_address) {
        click_fetch(page_address);
        return label_after(old_address);
    }

    static std::unique_ptr<TestCertificates> certificates_;
    QMainWindow* window_ = nullptr;
};

std::unique_ptr<TestCertificates> LiveAddressFetchTest::certificates_;

std::vector<std::string> member_names(const nlohmann::ordered_json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) {
        names.push_back(item.key());
    }
    return names;
}

/// The value of the one header `name`, or "(n headers)" when there are n other than one.
std::string header(const ReceivedRequest& request, const std::string& name) {
    const auto count = request.headers.count(name);
    return count == 1 ? request.headers.find(name)->second
                      : "(" + std::to_string(count) + " headers)";
}

TEST_F(LiveAddressFetchTest, SendsTheFixedRequestWithTheLiveIdOfThePageAddress) {
    const Text template_text = live_request_template();
    EXPECT_EQ(split_text(template_text, Text("VID")).count(), 2) << "VID once";

    LocalHttpServer server(
        [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        },
        *certificates_, false, live_api_port());
    ASSERT_NE(server.port(), 0) << "port " << live_api_port() << " is in use";

    // The page address and the live id in UTF-8; in the program both are code page 936.
    const struct {
        const char* page_address;
        const char* live_id;
        const char* live_id_as_sent;  // as the request target carries it
    } rows[] = {
        {"https://live.example/#/12345?x", "12345", "12345"},
        {"https://live.example/#/12345", "", ""},
        {"https://live.example/?from=share#/12345", "", ""},
        {"https://live.example/#/aB-c_9Z?x", "aB-c_9Z", "aB-c_9Z"},
        // 乗's second byte in code page 936 is a backslash: the id passes as characters.
        {"https://live.example/#/直播-乗_1?from=share", "直播-乗_1",
         "%E7%9B%B4%E6%92%AD-%E4%B9%97_1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.page_address);
        EXPECT_EQ(fetch(row.page_address), "");
        const std::vector<ReceivedRequest> received = server.requests();
        ASSERT_FALSE(received.empty());
        const ReceivedRequest& request = received.back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.body, "");
        EXPECT_NE(request.target.find(std::string(R"(body={"liveId":")") + row.live_id_as_sent +
                                      R"(","message":)"),
                  std::string::npos)
            << request.target;

        // Whatever the transport escaped, undone, the path and query are the template's.
        const std::string target = httplib::detail::decode_url(request.target, false);
        const std::string prefix = "/api?appid=h5-live&functionId=getImmediatePlayToM&body=";
        ASSERT_EQ(target.substr(0, prefix.size()), prefix);
        const std::string body = target.substr(prefix.size());
        const std::string url =
            gbk_to_utf8(replace_text(template_text, Text("VID"), utf8_to_gbk(row.live_id)));
        EXPECT_EQ(url, "https://" + live_api_host().bytes() + target);

        // The body: compact JSON, members in the API's order, the fixed values and forms.
        const auto json = nlohmann::ordered_json::parse(body, nullptr, false);
        ASSERT_TRUE(json.is_object()) << body;
        EXPECT_EQ(json.dump(), body) << "compact, no blank";
        EXPECT_EQ(member_names(json), (std::vector<std::string>{"liveId", "message"}));
        EXPECT_EQ(json["liveId"], std::string(row.live_id));
        const auto& message = json["message"];
        EXPECT_EQ(member_names(message), (std::vector<std::string>{"userid", "bussinessid", "uid",
                                                                   "buttonid", "sign", "data"}));
        const auto& data = message["data"];
        EXPECT_EQ(member_names(data),
                  (std::vector<std::string>{"is_trust", "sign", "fpb", "time", "encrypt", "nonstr",
                                            "jj", "token", "cf_v", "client_version", "call_stack",
                                            "session_c"}));
        EXPECT_EQ(message["userid"], "50070");
        EXPECT_EQ(message["bussinessid"], "live.m");
        EXPECT_EQ(message["uid"], "");
        EXPECT_EQ(message["buttonid"], "getImmedeatePlayToM");
        EXPECT_EQ(data["is_trust"], true);
        EXPECT_EQ(data["sign"], message["sign"]);
        EXPECT_EQ(data["fpb"], "");
        EXPECT_EQ(data["time"], "1609729002851");
        EXPECT_EQ(data["encrypt"], "5");
        EXPECT_EQ(data["jj"], "");
        EXPECT_EQ(data["cf_v"], "0.0.0");
        EXPECT_EQ(data["client_version"], "2.1.1");
        const struct {
            nlohmann::ordered_json value;
            const char* form;
        } forms[] = {
            {message["sign"], "[0-9A-F]{64}"}, {data["nonstr"], "[A-Za-z0-9]{10}"},
            {data["token"], "[0-9a-f]{32}"},   {data["call_stack"], "[0-9a-f]{32}"},
            {data["session_c"], "[0-9]{17}"},
        };
        for (const auto& f : forms) {
            EXPECT_TRUE(f.value.is_string() &&
                        std::regex_match(f.value.get<std::string>(), std::regex(f.form)))
                << f.value << " is not of the form " << f.form;
        }

        // The block's lines, normalised, and the five default headers of a GET.
        EXPECT_EQ(header(request, "Cookie"), "wxa_level=1");
        EXPECT_EQ(header(request, "X-Requested-With"), "com.android.browser");
        EXPECT_EQ(header(request, "Referer"), "https://" + live_site_host().bytes() + "/");
        EXPECT_EQ(header(request, "User-Agent"),
                  "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
        EXPECT_EQ(header(request, "Accept"), "text/html, application/xhtml+xml, */*");
        EXPECT_EQ(header(request, "Accept-Encoding"), "gbk, GB2312");
        EXPECT_EQ(header(request, "Accept-Language"), "zh-cn");
        EXPECT_EQ(header(request, "Cache-Control"), "no-cache");
        EXPECT_EQ(request.headers.count("Content-Type"), 0U);
    }
    EXPECT_EQ(server.requests().size(), std::size(rows));
}

TEST_F(LiveAddressFetchTest, TheReplyDecidesTheLabel) {
    struct Reply {
        int status;
        std::string body;
    };
    std::mutex mutex;
    Reply reply;
    LocalHttpServer server(
        [&](const httplib::Request&, httplib::Response& response) {
            const std::lock_guard lock(mutex);
            response.status = reply.status;
            response.set_content(reply.body, "application/json");
        },
        *certificates_, false, live_api_port());
    ASSERT_NE(server.port(), 0) << "port " << live_api_port() << " is in use";

    // A JSON object that the gate passes but the engine's compiler refuses: nested deeper
    // than it recurses. Only the cuts can read its address, and they keep "\/" as it is.
    const std::string too_deep = std::string(5000, '[') + std::string(5000, ']');
    const struct {
        const char* name;
        int status;
        std::string body;
        const char* label;
    } rows[] = {
        {"both with m3u8: H5 wins", 200,
         R"({"code":"0","data":{"videoUrl":"https://a.example/v.m3u8","h5VideoUrl":"https://a.example/h5.m3u8?k=1"}})",
         "https://a.example/h5.m3u8?k=1"},
        {"only the video address with m3u8", 200,
         R"({"data":{"videoUrl":"https://a.example/v.m3u8","h5VideoUrl":"https://a.example/h5.flv"}})",
         "https://a.example/v.m3u8"},
        {"neither with m3u8", 200,
         R"({"data":{"videoUrl":"https://a.example/v.flv","h5VideoUrl":"https://a.example/h5.flv"}})",
         ""},
        {"M3U8 in upper case only", 200, R"({"data":{"h5VideoUrl":"https://a.example/H5.M3U8"}})",
         ""},
        {"no data", 200, R"({"code":"1","msg":"直播已结束"})", ""},
        {"escaped slashes", 200, R"({"data":{"videoUrl":"https:\/\/a.example\/live\/v.m3u8"}})",
         "https://a.example/live/v.m3u8"},
        {"not JSON: cut after the marker with blanks", 200,
         R"(cb({"data":{"videoUrl" : "https://a.example/c.m3u8?a=\/1","h5VideoUrl" : "https://a.example/c.flv"}}))",
         "https://a.example/c.m3u8?a=\\/1"},
        {"not JSON: no marker without the blanks", 200,
         R"(cb({"data":{"videoUrl":"https://a.example/c.m3u8"}}))", ""},
        {"not JSON, both with m3u8: H5 wins", 200,
         R"(cb({"data":{"videoUrl" : "https://a.example/c.m3u8","h5VideoUrl" : "https://a.example/c-h5.m3u8"}}))",
         "https://a.example/c-h5.m3u8"},
        {"JSON object too deep for the engine: cut", 200,
         R"({"deep":)" + too_deep + R"(,"data":{"h5VideoUrl" : "https:\/\/a.example\/deep.m3u8"}})",
         R"(https:\/\/a.example\/deep.m3u8)"},
        // Neither is a JSON object. Run by the engine, each would never end, and the label
        // would keep the old address.
        {"a JSON string that eval would run", 200, R"x("while(1);")x", ""},
        {"an object literal with a call that never returns", 200,
         R"({"data":{"h5VideoUrl" : "https://a.example/w.m3u8"},"then":(function () { for (;;) {} })()})",
         "https://a.example/w.m3u8"},
        {"404 page", 404, "<html><body>Not Found</body></html>", ""},
        {"500 with addresses: the status is not looked at", 500,
         R"({"data":{"h5VideoUrl":"https://a.example/500.m3u8"}})", "https://a.example/500.m3u8"},
    };
    for (const auto& row : rows) {
        {
            const std::lock_guard lock(mutex);
            reply = {row.status, row.body};
        }
        EXPECT_EQ(fetch("https://live.example/#/12345?x"), row.label) << row.name;
    }
}

TEST_F(LiveAddressFetchTest, NoServerEmptiesTheLabelAndSaysNothing) {
    const auto windows = QApplication::topLevelWidgets().size();
    EXPECT_EQ(fetch("https://live.example/#/12345?x"), "");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

TEST_F(LiveAddressFetchTest, WaitsOnASilentServerWithTheWindowResponsiveAndEmptiesOnItsClose) {
    auto server = std::make_unique<RawHttpServer>(
        RawReply{.pieces = {}, .pause = {}, .stall = true}, live_api_port());
    ASSERT_NE(server->port(), 0) << "port " << live_api_port() << " is in use";

    click_fetch("https://live.example/#/12345?x");
    for (int i = 0; i < 3000 && server->connections() == 0; ++i) {
        QTest::qWait(20);
    }
    ASSERT_EQ(server->connections(), 1U);
    // The worker waits for the server; the window goes on handling the user.
    auto* mode2 = control<QRadioButton>("单选框2");
    QTest::mouseClick(mode2, Qt::LeftButton);
    EXPECT_TRUE(read_control_checked(main_window::mode2_radio));
    QTest::mouseClick(control<QRadioButton>("单选框1"), Qt::LeftButton);
    QTest::qWait(500);
    EXPECT_EQ(label_text(), old_address);

    server.reset();  // drops the connection
    EXPECT_EQ(label_after(old_address), "");
}

TEST_F(LiveAddressFetchTest, OfTwoFetchesTheOneThatEndsLastDecides) {
    std::mutex mutex;
    std::condition_variable changed;
    bool slow_may_answer = false;
    LocalHttpServer server(
        [&](const httplib::Request& request, httplib::Response& response) {
            const bool slow = request.target.find("slow") != std::string::npos;
            if (slow) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return slow_may_answer; });
            }
            response.set_content(std::string(R"({"data":{"h5VideoUrl":"https://a.example/)") +
                                     (slow ? "slow" : "fast") + R"(.m3u8"}})",
                                 "application/json");
        },
        *certificates_, false, live_api_port());
    ASSERT_NE(server.port(), 0) << "port " << live_api_port() << " is in use";
    // Lets the slow reply go however the test ends, before the server stops.
    const std::shared_ptr<void> release(nullptr, [&](void*) {
        const std::lock_guard lock(mutex);
        slow_may_answer = true;
        changed.notify_all();
    });

    click_fetch("https://live.example/#/slow?x");
    // The first worker has read the address box once its request is at the server.
    for (int i = 0; i < 3000 && server.requests().empty(); ++i) {
        QTest::qWait(20);
    }
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(fetch("https://live.example/#/fast?x"), "https://a.example/fast.m3u8");

    {
        const std::lock_guard lock(mutex);
        slow_may_answer = true;
        changed.notify_all();
    }
    EXPECT_EQ(label_after("https://a.example/fast.m3u8"), "https://a.example/slow.m3u8");
}

}  // namespace
