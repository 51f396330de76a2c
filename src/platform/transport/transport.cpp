#include "transport.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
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
#include "transport_limits.h"
#include "transport_request_lines.h"
#include "transport_response.h"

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

constexpr int max_redirects = 10;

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
    RequestLines lines;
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
    bool paused = false;
    bool connected = false;  // the connection (a proxy's tunnel included) stands
    // The sockets opened since the connection under way began, and the last of them: the one
    // that a proxy answers on when it is the only one.
    int new_sockets = 0;
    curl_socket_t last_socket = CURL_SOCKET_BAD;
    CURLcode result = CURLE_OK;
    Clock::time_point last_activity;
    curl_off_t uploaded = 0;
    ResponseCollector response;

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
            if (!t->response.take_body(std::string_view(data, size))) {
                // Enough waits for the reader: the library keeps this until it is resumed.
                t->paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            if (t->response.body_broken()) {
                return 0;  // nothing more of it can be read: the transfer ends here
            }
        } catch (...) {
            return 0;
        }
        t->last_activity = Clock::now();
        return size;
    }

    static std::size_t on_header(char* data, std::size_t /*item_size*/, std::size_t size,
                                 void* self) noexcept {
        auto* t = static_cast<Transfer*>(self);
        t->last_activity = Clock::now();
        try {
            // Lines before the connection stands are a proxy's answer to CONNECT.
            const bool tunnel = !t->connected;
            if (!t->response.take_header_line(std::string_view(data, size), tunnel)) {
                return 0;
            }
            if (!tunnel) {
                return size;
            }
            switch (t->response.tunnel_answer()) {
                case ResponseCollector::TunnelAnswer::interim:
                    // The library takes any complete answer to CONNECT as the last one.
                    t->read_answer_after_interim();
                    return 0;
                case ResponseCollector::TunnelAnswer::refused:
                    // The library would read on through the refusal's body, a byte at a time and
                    // without end if it has none; only its header block is wanted.
                    return 0;
                default:
                    return size;
            }
        } catch (...) {
            return 0;
        }
    }

    /// Sees every byte that comes off the connection, as it comes: header lines, and the body
    /// with its chunk framing, extensions and trailers before the library takes them apart.
    static int on_wire(CURL* /*easy*/, curl_infotype type, char* /*data*/, std::size_t size,
                       void* self) noexcept {
        if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN) {
            static_cast<Transfer*>(self)->response.count_received(size);
        }
        return 0;
    }

    static int on_new_socket(void* self, curl_socket_t socket, curlsocktype purpose) noexcept {
        auto* t = static_cast<Transfer*>(self);
        if (purpose == CURLSOCKTYPE_IPCXN) {
            // A new connection, with a new tunnel if there is a proxy: the library makes one
            // when a kept one broke under the request, and then asks for the tunnel again.
            t->connected = false;
            t->response.new_connection();
            ++t->new_sockets;
            t->last_socket = socket;
        }
        return CURL_SOCKOPT_OK;
    }

    static int on_connected(void* self, char* /*ip*/, char* /*local_ip*/, int /*remote_port*/,
                            int /*local_port*/) noexcept {
        auto* t = static_cast<Transfer*>(self);
        t->connected = true;
        t->new_sockets = 0;
        return CURL_PREREQFUNC_OK;
    }

    /// Reads the proxy's answer that follows an interim one to CONNECT off the socket, which
    /// the library leaves unread there: it reads a proxy's answer a byte at a time, and gives
    /// up after the interim one. Each wait is bounded by the time-out, the whole by the
    /// header ceiling. Nothing is read when it is not known which socket the proxy's is.
    void read_answer_after_interim() {
        if (new_sockets != 1) {
            return;
        }
        const auto answered = [this] {
            const ResponseCollector::TunnelAnswer answer = response.tunnel_answer();
            return answer == ResponseCollector::TunnelAnswer::granted ||
                   answer == ResponseCollector::TunnelAnswer::refused;
        };
        std::string line;
        std::array<char, 4096> buffer{};
        // Bytes past the answer are the refusal's body, which nobody reads: the transfer ends
        // with the answer.
        for (std::size_t taken = 0; !answered() && taken <= transport_limits::max_header_bytes;) {
            pollfd ready{last_socket, POLLIN, 0};
            const ssize_t got = poll(&ready, 1, session.timeout_ms) == 1
                                    ? recv(last_socket, buffer.data(), buffer.size(), 0)
                                    : 0;
            if (got <= 0) {
                return;
            }
            taken += static_cast<std::size_t>(got);
            for (const char byte : std::string_view(buffer.data(), static_cast<std::size_t>(got))) {
                line += byte;
                if (byte == '\n') {
                    if (!response.take_header_line(line, true) || answered()) {
                        return;
                    }
                    line.clear();
                }
            }
        }
    }

    /// Whether the request reached the server: the connection (tunnel and TLS included)
    /// was complete and request bytes went out, or a response began.
    [[nodiscard]] bool request_went_out() const {
        curl_off_t ready = 0;
        long size = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &ready);
        curl_easy_getinfo(easy.get(), CURLINFO_REQUEST_SIZE, &size);
        return response.header_seen() || (ready > 0 && size > 0);
    }

    void finish(CURLcode code) {
        finished = true;
        // The library refuses a response with more codings than it stacks while reading its
        // header: what came of it is the response, whose body is a failed read.
        if (code == CURLE_BAD_CONTENT_ENCODING) {
            response.take_refused_codings();
        }
        // A proxy that refuses the tunnel has answered: that answer is the response.
        result = code != CURLE_OK && !connected && response.take_tunnel_refusal() ? CURLE_OK : code;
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
            if (paused && response.wants_body()) {
                paused = false;
                curl_easy_pause(easy.get(), CURLPAUSE_CONT);
                if (reached()) {
                    return;
                }
            }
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
            // The reader has caught up with a paused transfer: it goes on at once, for a
            // paused transfer has no socket that a wait could wake on.
            if (paused && response.wants_body()) {
                continue;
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

    /// Waits until body bytes are ready to read, the body is over or it broke off.
    void pump_body() {
        pump([this] { return response.body_ready(false); });
        response.body_ready(finished);
    }

    /// Sets the easy handle up for the current hop, from nothing, and starts it.
    bool start() {
        CURL* e = easy.get();
        TransportSession::State& s = session;
        curl_easy_reset(e);
        response.reset();
        finished = false;
        paused = false;
        connected = false;
        new_sockets = 0;
        last_socket = CURL_SOCKET_BAD;
        result = CURLE_OK;
        uploaded = 0;

        curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Redirects are followed here, hop by hop, never by the library.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // Transfer codings are undone as the body is read, never all at once by the library.
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        // An empty proxy switches off the proxies that the environment names.
        curl_easy_setopt(e, CURLOPT_PROXY, s.proxy.c_str());
        // The server's header lines and the proxy's are two lists, never mixed.
        curl_easy_setopt(e, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        if (!s.proxy.empty()) {
            curl_easy_setopt(e, CURLOPT_NOPROXY, "");
            if (proxy_credentials) {
                curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy_user.c_str());
                curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy_password.c_str());
                curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
            }
        }
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.timeout_ms));
        // Larger reads than the library's 16 KB: a large body then takes far fewer rounds
        // of delivery and reading.
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(transport_limits::piece_bytes));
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

        const std::vector<std::string> carried =
            automatic_cookies ? cookies.items_for(hop.cookies) : std::vector<std::string>();
        if (!set_header_list(CURLOPT_HTTPHEADER, header_list,
                             lines.for_hop(carried, to_first_origin, !s.proxy.empty())) ||
            !set_header_list(CURLOPT_PROXYHEADER, proxy_header_list, lines.for_proxy())) {
            return false;
        }

        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &Transfer::on_new_socket);
        curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::on_connected);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
        // The library shows its raw reads only to a debug function, and only when verbose.
        curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &Transfer::on_wire);
        curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
        if (curl_multi_add_handle(session.multi.get(), e) != CURLM_OK) {
            return false;
        }
        in_multi = true;
        return true;
    }

    bool set_header_list(CURLoption option, HeaderList& held,
                         const std::vector<std::string>& list_lines) const {
        curl_slist* list = nullptr;
        for (const auto& line : list_lines) {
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
    /// https to http. std::nullopt for a final response, a proxy's refusal among them.
    [[nodiscard]] std::optional<HopTarget> next_hop() const {
        if (!follow_redirects || !is_followed_redirect(response.status())) {
            return std::nullopt;
        }
        return redirect_target(hop, response.location());
    }

    /// Moves the request on to `next`: the verb and body as the redirect's status says, the
    /// cookies that this response set kept for the chain.
    bool follow(HopTarget next) {
        if (automatic_cookies) {
            cookies.take(response.header_block(), hop.cookies);
        }
        const long status = response.status();
        if ((status == 303 && verb != "HEAD") ||
            ((status == 301 || status == 302) && verb == "POST")) {
            verb = "GET";
            send_body = false;
            lines.drop_body_framing();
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
    return transfer_->lines.add(header_text.bytes());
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
        t.pump([&t] { return t.response.final_headers(); });
        if (!t.response.final_headers()) {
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
    if (!transfer_->connected) {
        return std::nullopt;  // a proxy's refusal, whose body is never read
    }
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
    t.pump_body();
    available = t.response.available();
    if (available == 0 && (t.response.body_broken() || (t.finished && t.result != CURLE_OK))) {
        available = 1;
    }
}

bool TransportRequest::read_data(char* buffer, std::size_t size, std::size_t& read) {
    Transfer& t = *transfer_;
    t.pump_body();
    read = t.response.read(buffer, size);
    return read > 0 || size == 0 || (t.result == CURLE_OK && !t.response.body_broken());
}

bool TransportRequest::raw_headers(Text& headers) const {
    if (!transfer_->response.header_complete()) {
        return false;
    }
    headers = Text(transfer_->response.header_block());
    return true;
}

bool TransportRequest::proxy_answer() const {
    return transfer_->response.proxy_answer();
}
