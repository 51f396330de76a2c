#include "transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codepage.h"
#include "transport_cookies.h"
#include "transport_hop.h"

namespace {

using Clock = std::chrono::steady_clock;

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool is_token_char(unsigned char c) {
    return std::isalnum(c) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr int max_redirects = 10;
constexpr long read_buffer_bytes = 256L * 1024;

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool transport_supported() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) {
        return false;
    }
    bool http = false;
    bool https = false;
    for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
        http = http || std::strcmp(*protocol, "http") == 0;
        https = https || std::strcmp(*protocol, "https") == 0;
    }
    return http && https;
}

struct TransportSession::State {
    MultiHandle multi{curl_multi_init()};
    std::string proxy;
    int timeout_ms = 30000;
};

TransportSession::TransportSession(const Text& proxy) : state_(std::make_unique<State>()) {
    state_->proxy = gbk_to_utf8(proxy);
}

TransportSession::~TransportSession() = default;

bool TransportSession::valid() const {
    return state_->multi != nullptr;
}

void TransportSession::set_timeout(int milliseconds) {
    state_->timeout_ms = std::max(milliseconds, 1);
}

/// Header bytes that one response may send, interim responses included. Far beyond any real
/// response; it stops a server that sends header lines without end.
constexpr std::size_t max_header_bytes = std::size_t{1} << 20;

/// One request line of the caller's header text, as handed to the library.
struct CallerLine {
    std::string wire;  // what the library is given ("Name;" for an empty value)
    std::string name;  // lower case
    std::string value;
};

/// The request of a redirect chain, one hop at a time: each hop is one transfer of the same
/// easy handle, driven through the session's multi handle so that the phases of the request
/// (send, receive, each read) can each wait on their own.
struct TransportRequest::Transfer {
    TransportSession::State& session;
    EasyHandle easy{curl_easy_init()};
    std::optional<HopTarget> first;
    HopTarget hop;
    std::string verb;
    bool send_body = true;
    bool follow_redirects = true;
    bool automatic_cookies = true;
    int redirects = 0;
    std::vector<CallerLine> caller_lines;
    std::string user;
    std::string password;
    bool server_credentials = false;
    std::string proxy_user;
    std::string proxy_password;
    bool proxy_credentials = false;
    HopCookies cookies;
    HeaderList header_list;
    HeaderList proxy_header_list;
    Bytes body;

    bool in_multi = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    Clock::time_point last_activity;
    curl_off_t uploaded = 0;

    std::string pending;  // body bytes delivered and not yet read
    std::size_t pending_at = 0;
    std::string header_block;  // of the latest response
    std::size_t header_bytes = 0;
    bool header_seen = false;
    bool header_complete = false;
    long status = 0;
    std::string location;  // the last Location value of the latest response

    explicit Transfer(TransportSession::State& s) : session(s) {}

    ~Transfer() { leave_multi(); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void leave_multi() {
        if (in_multi) {
            curl_multi_remove_handle(session.multi.get(), easy.get());
            in_multi = false;
        }
    }

    // The callbacks run inside the library's C code: nothing may be thrown through it, so a
    // failure to store what came ends the transfer as broken.
    static std::size_t on_body(char* data, std::size_t /*item_size*/, std::size_t size,
                               void* self) noexcept {
        auto* t = static_cast<Transfer*>(self);
        try {
            if (t->pending_at == t->pending.size()) {
                t->pending.clear();
                t->pending_at = 0;
            }
            t->pending.append(data, size);
        } catch (...) {
            return 0;
        }
        t->last_activity = Clock::now();
        return size;
    }

    static std::size_t on_header(char* data, std::size_t /*item_size*/, std::size_t size,
                                 void* self) noexcept {
        auto* t = static_cast<Transfer*>(self);
        t->header_bytes += size;
        if (t->header_bytes > max_header_bytes) {
            return 0;
        }
        try {
            t->header_line(std::string_view(data, size));
        } catch (...) {
            return 0;
        }
        return size;
    }

    void header_line(std::string_view line) {
        last_activity = Clock::now();
        header_seen = true;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        // Each interim 1xx response starts a block of its own.
        if (line.starts_with("HTTP/")) {
            header_block.assign(line);
            header_block += "\r\n";
            header_complete = false;
            location.clear();
            const std::size_t blank = line.find(' ');
            status = blank == std::string_view::npos
                         ? 0
                         : std::strtol(std::string(line.substr(blank + 1, 3)).c_str(), nullptr, 10);
            return;
        }
        if (header_complete) {
            return;  // trailers of a chunked body
        }
        header_block += line;
        header_block += "\r\n";
        if (line.empty()) {
            header_complete = true;
        } else if (lower_ascii(line.substr(0, 9)) == "location:") {
            location.assign(line.substr(9));
        }
    }

    /// Whether the request reached the server: the connection (tunnel and TLS included)
    /// was complete and request bytes went out, or a response began.
    [[nodiscard]] bool request_went_out() const {
        curl_off_t ready = 0;
        long size = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &ready);
        curl_easy_getinfo(easy.get(), CURLINFO_REQUEST_SIZE, &size);
        return header_seen || (ready > 0 && size > 0);
    }

    /// A complete header block of a response that is no interim one.
    [[nodiscard]] bool response_headers() const { return header_complete && status >= 200; }

    void finish(CURLcode code) {
        finished = true;
        result = code;
        leave_multi();
    }

    /// Drives the transfer until `reached` holds, it ends, or a wait outlasts the time-out
    /// (the transfer is then abandoned as timed out).
    template <typename Condition>
    void pump(Condition reached) {
        CURLM* multi = session.multi.get();
        const auto timeout = std::chrono::milliseconds(session.timeout_ms);
        last_activity = Clock::now();
        while (!finished && !reached()) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) {
                    finish(message->data.result);
                }
            }
            if (finished || reached()) {
                return;
            }
            curl_off_t sent = 0;
            curl_easy_getinfo(easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
            if (sent != uploaded) {
                uploaded = sent;
                last_activity = Clock::now();
            }
            const auto idle = Clock::now() - last_activity;
            if (idle >= timeout) {
                finish(CURLE_OPERATION_TIMEDOUT);
                return;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timeout - idle);
            const int wait =
                static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 1000));
            curl_multi_poll(multi, nullptr, 0, wait, nullptr);
        }
    }

    /// The hop's request lines: the caller's (its Cookie line only to the origin it was
    /// given for), the chain's cookies merged into one Cookie line with the caller's, and
    /// empty lines that keep the library's own headers out.
    [[nodiscard]] std::vector<std::string> request_lines(bool to_first_origin) const {
        const std::vector<std::string> carried =
            automatic_cookies ? cookies.items_for(hop.cookies) : std::vector<std::string>();
        std::vector<std::string> lines;
        bool cookie_line_placed = false;
        for (const CallerLine& caller : caller_lines) {
            if (caller.name != "cookie" || (to_first_origin && carried.empty())) {
                lines.push_back(caller.wire);
            } else if (to_first_origin && !cookie_line_placed) {
                lines.push_back(cookie_line(carried, true));
                cookie_line_placed = true;
            }
        }
        if (!carried.empty() && !cookie_line_placed) {
            lines.push_back(cookie_line(carried, to_first_origin));
        }
        for (const char* own : {"Accept", "Content-Type", "Expect", "Proxy-Connection"}) {
            if (!has_caller_line(lower_ascii(own))) {
                lines.push_back(std::string(own) + ":");
            }
        }
        return lines;
    }

    /// One Cookie line: the chain's cookies, then (with `with_callers`) the items of the
    /// caller's Cookie lines whose names the chain did not set anew.
    [[nodiscard]] std::string cookie_line(const std::vector<std::string>& carried,
                                          bool with_callers) const {
        std::string line = "Cookie: ";
        std::vector<std::string_view> names;
        for (const auto& item : carried) {
            line += item + "; ";
            names.push_back(std::string_view(item).substr(0, item.find('=')));
        }
        for (const CallerLine& caller : caller_lines) {
            if (!with_callers || caller.name != "cookie") {
                continue;
            }
            std::string_view rest = caller.value;
            while (!rest.empty()) {
                const std::size_t end = rest.find(';');
                std::string_view item = rest.substr(0, end);
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
                item.remove_prefix(std::min(item.find_first_not_of(' '), item.size()));
                if (!item.empty() && std::find(names.begin(), names.end(),
                                               item.substr(0, item.find('='))) == names.end()) {
                    line += std::string(item) + "; ";
                }
            }
        }
        line.resize(line.size() - 2);
        return line;
    }

    [[nodiscard]] bool has_caller_line(const std::string& name) const {
        return std::any_of(caller_lines.begin(), caller_lines.end(),
                           [&](const CallerLine& line) { return line.name == name; });
    }

    /// Sets the easy handle up for the current hop, from nothing, and starts it.
    bool start() {
        CURL* e = easy.get();
        TransportSession::State& s = session;
        curl_easy_reset(e);
        pending.clear();
        pending_at = 0;
        header_block.clear();
        header_bytes = 0;
        header_seen = false;
        header_complete = false;
        status = 0;
        location.clear();
        finished = false;
        result = CURLE_OK;
        uploaded = 0;

        curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Redirects are followed here, hop by hop, never by the library.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // An empty proxy switches off the proxies that the environment names.
        curl_easy_setopt(e, CURLOPT_PROXY, s.proxy.c_str());
        if (!s.proxy.empty()) {
            curl_easy_setopt(e, CURLOPT_NOPROXY, "");
            curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
            if (proxy_credentials) {
                curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy_user.c_str());
                curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy_password.c_str());
                curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
            }
        }
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.timeout_ms));
        // Larger reads than the library's 16 KB: a large body then takes far fewer rounds
        // of delivery and reading.
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, read_buffer_bytes);
        // The library's own build names its trust store; the standard OpenSSL variables
        // point elsewhere (and are how tests trust their own authority).
        if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
            curl_easy_setopt(e, CURLOPT_CAINFO, file);
        }
        if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
            curl_easy_setopt(e, CURLOPT_CAPATH, dir);
        }
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

        const bool to_first_origin = hop.origin == first->origin;
        if (server_credentials && to_first_origin) {
            curl_easy_setopt(e, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
            curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        }

        const bool with_body = send_body && !body.empty();
        if (verb == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (with_body || (send_body && (verb == "POST" || verb == "PUT"))) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.str().data());
        }
        // A body makes the library say POST, so any other verb is named outright.
        if (verb != "POST" && verb != "HEAD" && (verb != "GET" || with_body)) {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
        }

        if (!set_header_list(CURLOPT_HTTPHEADER, header_list, request_lines(to_first_origin)) ||
            !set_header_list(CURLOPT_PROXYHEADER, proxy_header_list, {"Proxy-Connection:"})) {
            return false;
        }

        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        if (curl_multi_add_handle(session.multi.get(), e) != CURLM_OK) {
            return false;
        }
        in_multi = true;
        return true;
    }

    bool set_header_list(CURLoption option, HeaderList& held,
                         const std::vector<std::string>& lines) const {
        curl_slist* list = nullptr;
        for (const auto& line : lines) {
            curl_slist* grown = curl_slist_append(list, line.c_str());
            if (grown == nullptr) {
                curl_slist_free_all(list);
                return false;
            }
            list = grown;
        }
        held.reset(list);
        curl_easy_setopt(easy.get(), option, list);
        return true;
    }

    /// Where the response just received sends the request next, by the platform's policy:
    /// 301, 302, 303, 307 and 308 with a Location that leads to http or https, never from
    /// https to http. std::nullopt for a final response.
    [[nodiscard]] std::optional<HopTarget> next_hop() const {
        if (!follow_redirects || !is_followed_redirect(status)) {
            return std::nullopt;
        }
        return redirect_target(hop, location);
    }

    /// Moves the request on to `next`: the verb and body as the redirect's status says, the
    /// cookies that this response set kept for the chain.
    bool follow(HopTarget next) {
        if (automatic_cookies) {
            cookies.take(header_block, hop.cookies);
        }
        if ((status == 303 && verb != "HEAD") ||
            ((status == 301 || status == 302) && verb == "POST")) {
            verb = "GET";
            send_body = false;
        }
        leave_multi();
        hop = std::move(next);
        ++redirects;
        return start();
    }
};

TransportRequest::TransportRequest(const TransportConnection& connection, const Text& verb,
                                   const Text& object_name, bool secure)
    : transfer_(std::make_unique<Transfer>(*connection.session.state_)) {
    Transfer& t = *transfer_;
    t.verb = verb.bytes();
    t.first = hop_target(secure, gbk_to_utf8(connection.host), connection.port,
                         escape_url_bytes(gbk_to_utf8(object_name)));
    if (t.first) {
        t.hop = *t.first;
    }
}

TransportRequest::~TransportRequest() = default;

bool TransportRequest::valid() const {
    return transfer_->easy != nullptr && transfer_->first.has_value();
}

void TransportRequest::set_credentials(AuthTarget target, const Text& user, const Text& password) {
    Transfer& t = *transfer_;
    if (target == AuthTarget::server) {
        t.user = user.bytes();
        t.password = password.bytes();
        t.server_credentials = true;
    } else {
        t.proxy_user = user.bytes();
        t.proxy_password = password.bytes();
        t.proxy_credentials = true;
    }
}

void TransportRequest::disable_automatic_cookies() {
    transfer_->automatic_cookies = false;
}

void TransportRequest::disable_redirects() {
    transfer_->follow_redirects = false;
}

bool TransportRequest::add_headers(const Text& header_text) {
    std::vector<CallerLine> lines;
    for (const std::string_view line : crlf_lines(header_text.bytes())) {
        if (line.empty()) {
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos ||
            line.find_first_of("\r\n") != std::string_view::npos ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                         [](char c) { return is_token_char(static_cast<unsigned char>(c)); })) {
            return false;
        }
        const std::string_view value = line.substr(colon + 1);
        // The library reads "Name:" with nothing after it as "remove my own Name line";
        // "Name;" is how it is told to send the name with an empty value.
        const bool blank = value.find_first_not_of(" \t") == std::string_view::npos;
        lines.push_back(
            CallerLine{blank ? std::string(line.substr(0, colon)) + ";" : std::string(line),
                       lower_ascii(line.substr(0, colon)), std::string(value)});
    }
    Transfer& t = *transfer_;
    t.caller_lines.insert(t.caller_lines.end(), lines.begin(), lines.end());
    return true;
}

bool TransportRequest::send(Bytes body) {
    Transfer& t = *transfer_;
    t.body = std::move(body);
    if (!t.start()) {
        return false;
    }
    t.pump([&t] { return t.request_went_out(); });
    return t.request_went_out();
}

bool TransportRequest::receive_response() {
    Transfer& t = *transfer_;
    while (true) {
        t.pump([&t] { return t.response_headers(); });
        if (!t.response_headers()) {
            return false;
        }
        std::optional<HopTarget> next = t.next_hop();
        if (!next) {
            return true;
        }
        if (t.redirects == max_redirects || !t.follow(std::move(*next))) {
            t.leave_multi();
            return false;
        }
    }
}

std::optional<std::size_t> TransportRequest::declared_body_size() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer_->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
            CURLE_OK ||
        length < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(length);
}

void TransportRequest::query_data_available(std::size_t& available) {
    Transfer& t = *transfer_;
    t.pump([&t] { return t.pending_at < t.pending.size(); });
    available = t.pending.size() - t.pending_at;
    if (available == 0 && t.finished && t.result != CURLE_OK) {
        available = 1;
    }
}

bool TransportRequest::read_data(char* buffer, std::size_t size, std::size_t& read) {
    Transfer& t = *transfer_;
    t.pump([&t] { return t.pending_at < t.pending.size(); });
    read = std::min(size, t.pending.size() - t.pending_at);
    if (read > 0) {
        std::memcpy(buffer, t.pending.data() + t.pending_at, read);
    }
    t.pending_at += read;
    return read > 0 || size == 0 || t.result == CURLE_OK;
}

bool TransportRequest::raw_headers(Text& headers) const {
    if (!transfer_->header_complete) {
        return false;
    }
    headers = Text(transfer_->header_block);
    return true;
}
