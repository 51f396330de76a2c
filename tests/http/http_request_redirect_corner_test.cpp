// Redirect corners: a Location that is only a fragment, a first host written in a form of its
// own, and host names outside ASCII under any process locale.

#include "http_request.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "codepage.h"
#include "http_fixture.h"
#include "process_spawn.h"
#include "raw_http_server.h"
#include "text.h"

namespace {

/// The request's `proxy` value that makes `server` the forward proxy.
Text proxy_of(const RawHttpServer& server) {
    return Text("127.0.0.1:" + std::to_string(server.port()));
}

constexpr const char* gbk_locale = "zh_CN.GBK";

/// The locale `gbk_locale` (code page 936), made with localedef in a private temporary
/// folder, so that the machine's own locales stay as they are; the folder goes with the
/// object. Set it with LOCPATH naming folder().
class GbkLocale {
  public:
    GbkLocale() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lr_locale_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder_ = pattern;
        const int pid = spawn_process(
            {"localedef", "-i", "zh_CN", "-f", "GBK", (folder_ / gbk_locale).string()},
            folder_.string(), -1, -1, -1, SpawnDetach::none);
        int status = 0;
        // localedef may end with a warning status and still have made the locale; whether
        // setlocale takes it is what counts.
        if (pid > 0) {
            waitpid(pid, &status, 0);
        }
    }
    ~GbkLocale() {
        if (!folder_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(folder_, error);
        }
    }
    GbkLocale(const GbkLocale&) = delete;
    GbkLocale& operator=(const GbkLocale&) = delete;

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

/// The process locale set to `name` (found in `folder` when one is given) while the object
/// lives; the locale and LOCPATH as they were come back when it goes.
class ScopedLocale {
  public:
    ScopedLocale(const char* name, const std::filesystem::path& folder)
        : previous_(std::setlocale(LC_ALL, nullptr)) {
        if (const char* path = std::getenv("LOCPATH")) {
            previous_path_ = path;
        }
        if (!folder.empty()) {
            setenv("LOCPATH", folder.c_str(), 1);
        }
        set_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        if (previous_path_) {
            setenv("LOCPATH", previous_path_->c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    [[nodiscard]] bool set() const { return set_; }

  private:
    std::string previous_;
    std::optional<std::string> previous_path_;
    bool set_ = false;
};

TEST(HttpRequestRedirectCorners, ALocationOfOnlyAFragmentAsksForTheSameTargetAgain) {
    struct Case {
        const char* start;
        const char* location;
    };
    for (const Case& c :
         {Case{"/a/b/c?q=1", "#top"}, Case{"/a/b/c?q=1", "#"}, Case{"/a/./b/c", "#top"}}) {
        const std::string why = std::string(c.start) + " " + c.location;
        std::atomic<int> served{0};
        RawHttpServer server{[&served, &c](const std::string&) {
            return served++ == 0 ? RawReply{{redirect_reply("302 Found", c.location)}}
                                 : RawReply{{raw_response("arrived")}};
        }};
        HttpRequestParams request = request_to(server.url(c.start));
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived")) << why;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2U) << why;
        const std::string line = "GET " + std::string(c.start) + " HTTP/1.1\r\n";
        EXPECT_TRUE(requests[1].starts_with(line)) << why << "\n" << requests[1];
    }
}

TEST(HttpRequestRedirectCorners,
     TheFirstOriginKeepsItsCredentialsAndCookiesHoweverItsHostIsWritten) {
    RawHttpServer proxy{[](const std::string& request) {
        if (request.find("/end HTTP/1.1\r\n") != std::string::npos) {
            return RawReply{{raw_response("arrived")}};
        }
        return RawReply{{redirect_reply("302 Found", "/end", "", "Set-Cookie: hop=1\r\n")}};
    }};
    for (const char* host : {"127.0.0.1", "127.1", "[::1]", "[0:0::1]"}) {
        const std::string start = std::string("http://") + host + ":8080/start";
        HttpRequestParams request = request_to(start);
        request.proxy = proxy_of(proxy);
        request.cookies_in = Text("mine=1");
        request.user = Text("u");
        request.password = Text("p");
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived")) << host;
        const auto requests = proxy.requests();
        ASSERT_GE(requests.size(), 2U) << host;
        const std::string& second = requests.back();
        EXPECT_NE(second.find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos)
            << host << "\n"
            << second;
        EXPECT_NE(second.find("\r\nCookie: hop=1; mine=1\r\n"), std::string::npos) << host << "\n"
                                                                                   << second;
    }
}

TEST(HttpRequestRedirectCorners, ANonAsciiHostGoesOutInItsAsciiFormUnderAnyLocale) {
    RawHttpServer proxy{[](const std::string& request) {
        // The host as servers write it: raw UTF-8 bytes, or those bytes escaped.
        if (request.starts_with("GET http://origin.test/raw ")) {
            return RawReply{{redirect_reply("302 Found", "http://bücher.test/x")}};
        }
        if (request.starts_with("GET http://origin.test/escaped ")) {
            return RawReply{{redirect_reply("302 Found", "http://b%C3%BCcher.test/x")}};
        }
        return RawReply{{raw_response("arrived")}};
    }};
    const GbkLocale gbk;
    for (const char* locale : {"C", gbk_locale}) {
        const bool own = std::string_view(locale) == gbk_locale;
        const ScopedLocale in(locale, own ? gbk.folder() : std::filesystem::path());
        if (!in.set()) {
            GTEST_SKIP() << "no " << locale << " locale: localedef could not make one";
        }
        for (const Text& url :
             {text_literal("http://bücher.test/x"), Text("http://origin.test/raw"),
              Text("http://origin.test/escaped")}) {
            const std::string why = std::string(locale) + " " + gbk_to_utf8(url);
            HttpRequestParams request;
            request.url = url;
            request.proxy = proxy_of(proxy);
            HttpResponse response;
            EXPECT_EQ(http_request(request, response), Text("arrived")) << why;
            const auto requests = proxy.requests();
            const std::string last = requests.empty() ? std::string() : requests.back();
            EXPECT_TRUE(last.starts_with("GET http://xn--bcher-kva.test/x HTTP/1.1\r\n"))
                << why << "\n"
                << last;
        }
    }
}

TEST(HttpRequestRedirectCorners, AHostWithoutAnAsciiFormIsNeverAsked) {
    // "★" is no letter of a host name; 0xFC alone is no UTF-8.
    for (const char* location : {"http://b★.test/x", "http://m\xFCnchen.test/x"}) {
        RawHttpServer proxy{RawReply{{redirect_reply("302 Found", location, "moved")}}};
        HttpRequestParams request = request_to("http://origin.test/");
        request.proxy = proxy_of(proxy);
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("moved")) << location;
        EXPECT_EQ(response.status_out, Text("302 Found")) << location;
        EXPECT_EQ(proxy.requests().size(), 1U) << location;
    }
    RawHttpServer proxy{RawReply{{raw_response("asked")}}};
    HttpRequestParams request;
    request.url = text_literal("http://b★.test/x");
    request.proxy = proxy_of(proxy);
    HttpResponse response;
    EXPECT_EQ(http_request(request, response), Text());
    EXPECT_EQ(response.status_out, text_literal("704 创建WinHttp请求失败!"));
    EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
