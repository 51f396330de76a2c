#include "transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codepage.h"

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
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

/// The text in UTF-8. ASCII is the same in both and is passed as it is: opening a converter
/// for it costs more than the rest of a small request, as the C library loads and unloads
/// converter modules when they come in and out of use.
std::string utf8_of(const Text& text) {
    const std::string& bytes = text.bytes();
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? bytes : gbk_to_utf8(text);
}

/// The object name as a URL may carry it: GBK turned into UTF-8, then every byte that a URL
/// cannot hold as it stands (blank, control, non-ASCII) percent-escaped.
std::string escape_object_name(const Text& object_name) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : utf8_of(object_name)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

bool is_token_char(unsigned char c) {
    return std::isalnum(c) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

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
    state_->proxy = utf8_of(proxy);
}

TransportSession::~TransportSession() = default;

bool TransportSession::valid() const {
    return state_->multi != nullptr;
}

void TransportSession::set_timeout(int milliseconds) {
    state_->timeout_ms = std::max(milliseconds, 1);
}

/// One easy transfer driven through the session's multi handle, so that the phases of the
/// request (send, receive, each read) can each wait on their own.
struct TransportRequest::Transfer {
    TransportSession::State& session;
    EasyHandle easy{curl_easy_init()};
    std::string url;
    std::string verb;
    bool url_valid = false;
    bool follow_redirects = true;
    bool automatic_cookies = true;
    std::vector<std::string> header_lines;
    std::vector<std::string> header_names;  // lower case
    HeaderList header_list;
    Bytes body;

    bool in_multi = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    Clock::time_point last_activity;
    curl_off_t uploaded = 0;

    std::string pending;  // body bytes delivered and not yet read
    std::size_t pending_at = 0;
    std::string header_block;  // of the latest response
    bool header_seen = false;
    bool header_complete = false;
    long status = 0;
    bool has_location = false;

    explicit Transfer(TransportSession::State& s) : session(s) {}

    ~Transfer() {
        if (in_multi) {
            curl_multi_remove_handle(session.multi.get(), easy.get());
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    static std::size_t on_body(char* data, std::size_t /*item_size*/, std::size_t size,
                               void* self) {
        auto* t = static_cast<Transfer*>(self);
        if (t->pending_at == t->pending.size()) {
            t->pending.clear();
            t->pending_at = 0;
        }
        t->pending.append(data, size);
        t->last_activity = Clock::now();
        return size;
    }

    static std::size_t on_header(char* data, std::size_t /*item_size*/, std::size_t size,
                                 void* self) {
        static_cast<Transfer*>(self)->header_line(std::string_view(data, size));
        return size;
    }

    void header_line(std::string_view line) {
        last_activity = Clock::now();
        header_seen = true;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        // Each response of a redirect chain (and each interim 1xx) starts a block of its own.
        if (line.starts_with("HTTP/")) {
            header_block.assign(line);
            header_block += "\r\n";
            header_complete = false;
            has_location = false;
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
        } else if (lower(line.substr(0, 9)) == "location:") {
            has_location = true;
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

    /// A complete header block that no redirect follows and no further response replaces.
    [[nodiscard]] bool final_headers() const {
        return header_complete && status >= 200 &&
               !(follow_redirects && is_followed_redirect(status) && has_location);
    }

    void finish(CURLcode code) {
        finished = true;
        result = code;
        // A redirect that the policy refuses (https to http) leaves its own response as the
        // one delivered.
        if (code == CURLE_UNSUPPORTED_PROTOCOL && header_complete && is_followed_redirect(status)) {
            result = CURLE_OK;
        }
        curl_multi_remove_handle(session.multi.get(), easy.get());
        in_multi = false;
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

    bool start() {
        CURL* e = easy.get();
        TransportSession::State& s = session;
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // An empty proxy switches off the proxies that the environment names.
        curl_easy_setopt(e, CURLOPT_PROXY, s.proxy.c_str());
        if (!s.proxy.empty()) {
            curl_easy_setopt(e, CURLOPT_NOPROXY, "");
            curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        }
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.timeout_ms));
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, follow_redirects ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR,
                         url.starts_with("https:") ? "https" : "http,https");
        if (automatic_cookies) {
            curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
        }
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

        if (verb == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (!body.empty() || verb == "POST" || verb == "PUT") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.str().data());
        }
        // A body makes the library say POST, so any other verb is named outright.
        if (verb != "POST" && verb != "HEAD" && (verb != "GET" || !body.empty())) {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
        }

        // The library adds these on its own; an empty line for a name removes its line.
        std::vector<std::string> lines = header_lines;
        for (const char* own : {"Accept", "Content-Type", "Expect"}) {
            if (std::find(header_names.begin(), header_names.end(), lower(own)) ==
                header_names.end()) {
                lines.push_back(std::string(own) + ":");
            }
        }
        curl_slist* list = nullptr;
        for (const auto& line : lines) {
            curl_slist* grown = curl_slist_append(list, line.c_str());
            if (grown == nullptr) {
                curl_slist_free_all(list);
                return false;
            }
            list = grown;
        }
        header_list.reset(list);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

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
};

TransportRequest::TransportRequest(const TransportConnection& connection, const Text& verb,
                                   const Text& object_name, bool secure)
    : transfer_(std::make_unique<Transfer>(*connection.session.state_)) {
    Transfer& t = *transfer_;
    t.verb = verb.bytes();
    t.url = std::string(secure ? "https://" : "http://") + utf8_of(connection.host) + ":" +
            std::to_string(connection.port) + escape_object_name(object_name);
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    t.url_valid = parsed != nullptr &&
                  curl_url_set(parsed.get(), CURLUPART_URL, t.url.c_str(), 0) == CURLUE_OK;
}

TransportRequest::~TransportRequest() = default;

bool TransportRequest::valid() const {
    return transfer_->easy != nullptr && transfer_->url_valid;
}

void TransportRequest::set_credentials(AuthTarget target, const Text& user, const Text& password) {
    CURL* e = transfer_->easy.get();
    if (target == AuthTarget::server) {
        curl_easy_setopt(e, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    } else {
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, user.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, password.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    }
}

void TransportRequest::disable_automatic_cookies() {
    transfer_->automatic_cookies = false;
}

void TransportRequest::disable_redirects() {
    transfer_->follow_redirects = false;
}

bool TransportRequest::add_headers(const Text& header_text) {
    std::vector<std::string> lines;
    std::vector<std::string> names;
    const std::string& text = header_text.bytes();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 2;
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
        if (value.find_first_not_of(" \t") == std::string_view::npos) {
            lines.push_back(std::string(line.substr(0, colon)) + ";");
        } else {
            lines.emplace_back(line);
        }
        names.push_back(lower(line.substr(0, colon)));
    }
    Transfer& t = *transfer_;
    t.header_lines.insert(t.header_lines.end(), lines.begin(), lines.end());
    t.header_names.insert(t.header_names.end(), names.begin(), names.end());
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
    t.pump([&t] { return t.final_headers(); });
    return t.final_headers() ||
           (t.finished && t.result == CURLE_OK && t.header_complete && t.status >= 200);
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
