#include "transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codepage.h"
#include "transport_cookies.h"
#include "transport_hop_options.h"
#include "transport_hop_transfer.h"
#include "transport_tls_records.h"
#include "transport_url.h"

namespace {

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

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
    // Every byte off a TLS connection is counted as the TLS library reads it.
    return http && https && tls_records_watchable();
}

struct TransportSession::State {
    // Before the multi handle, whose kept connections report to it until they close.
    TlsRecordWatch tls;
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
/// easy handle, so that a connection that the server keeps open serves the next hop too.
struct TransportRequest::Chain {
    TransportSession::State& session;
    EasyHandle easy{curl_easy_init()};
    std::optional<HopTarget> first;
    HopTarget hop;
    RequestSettings settings;
    int redirects = 0;
    HopCookies cookies;
    HopHeaderLists lists;
    /// Not started until the request is sent; always there, so that a request that never
    /// went has an empty response.
    std::unique_ptr<HopTransfer> transfer;

    explicit Chain(TransportSession::State& s)
        : session(s),
          transfer(std::make_unique<HopTransfer>(s.multi.get(), easy.get(), s.tls, s.timeout_ms)) {}

    /// Sets the easy handle up for the current hop, from nothing, and starts it.
    bool start_hop() {
        // The transfer before leaves the multi handle before the easy handle is set anew.
        transfer = nullptr;
        transfer = std::make_unique<HopTransfer>(session.multi.get(), easy.get(), session.tls,
                                                 session.timeout_ms);
        const std::vector<std::string> carried = settings.automatic_cookies
                                                     ? cookies.items_for(hop.cookies)
                                                     : std::vector<std::string>();
        return set_hop_options(easy.get(), settings, hop, first->origin, carried, session.proxy,
                               session.timeout_ms, lists) &&
               transfer->start();
    }

    /// Where the response just received sends the request next, by the platform's policy:
    /// 301, 302, 303, 307 and 308 with a Location that leads to http or https, never from
    /// https to http. std::nullopt for a final response, a proxy's refusal among them.
    [[nodiscard]] std::optional<HopTarget> next_hop() const {
        const ResponseHeaders& headers = transfer->headers();
        if (!settings.follow_redirects || !is_followed_redirect(headers.status())) {
            return std::nullopt;
        }
        return redirect_target(hop, headers.location());
    }

    /// Moves the request on to `next`: the verb and body as the redirect's status says, the
    /// cookies that this response set kept for the chain.
    bool follow(HopTarget next) {
        const ResponseHeaders& headers = transfer->headers();
        if (settings.automatic_cookies) {
            cookies.take(headers.block(), hop.cookies);
        }
        const long status = headers.status();
        if ((status == 303 && settings.verb != "HEAD") ||
            ((status == 301 || status == 302) && settings.verb == "POST")) {
            settings.verb = "GET";
            settings.send_body = false;
            settings.lines.drop_body_framing();
        }
        transfer->leave();
        hop = std::move(next);
        ++redirects;
        return start_hop();
    }
};

TransportRequest::TransportRequest(const TransportConnection& connection, const Text& verb,
                                   const Text& object_name, bool secure)
    : chain_(std::make_unique<Chain>(*connection.session.state_)) {
    Chain& c = *chain_;
    c.settings.verb = verb.bytes();
    c.first = hop_target(secure, gbk_to_utf8(connection.host), connection.port,
                         escape_url_bytes(gbk_to_utf8(object_name)));
    if (c.first) {
        c.hop = *c.first;
    }
}

TransportRequest::~TransportRequest() = default;

bool TransportRequest::valid() const {
    return chain_->easy != nullptr && chain_->first.has_value();
}

void TransportRequest::set_credentials(AuthTarget target, const Text& user, const Text& password) {
    RequestSettings& s = chain_->settings;
    if (target == AuthTarget::server) {
        s.user = user.bytes();
        s.password = password.bytes();
        s.server_credentials = true;
    } else {
        s.proxy_user = user.bytes();
        s.proxy_password = password.bytes();
        s.proxy_credentials = true;
    }
}

void TransportRequest::disable_automatic_cookies() {
    chain_->settings.automatic_cookies = false;
}

void TransportRequest::disable_redirects() {
    chain_->settings.follow_redirects = false;
}

bool TransportRequest::add_headers(const Text& header_text) {
    return chain_->settings.lines.add(header_text.bytes());
}

bool TransportRequest::send(Bytes body) {
    Chain& c = *chain_;
    c.settings.body = std::move(body);
    if (!c.start_hop()) {
        return false;
    }
    HopTransfer& t = *c.transfer;
    t.pump([&t] { return t.request_went_out(); });
    return t.request_went_out();
}

bool TransportRequest::receive_response() {
    Chain& c = *chain_;
    while (true) {
        HopTransfer& t = *c.transfer;
        t.pump([&t] { return t.headers().final_complete(); });
        if (!t.headers().final_complete()) {
            return false;
        }
        std::optional<HopTarget> next = c.next_hop();
        if (!next) {
            return true;
        }
        if (c.redirects == max_redirects || !c.follow(std::move(*next))) {
            c.transfer->leave();
            return false;
        }
    }
}

std::optional<std::size_t> TransportRequest::declared_body_size() const {
    const HopTransfer& t = *chain_->transfer;
    if (!t.connected()) {
        return std::nullopt;  // a proxy's refusal, whose body is never read
    }
    return t.declared_length();
}

void TransportRequest::query_data_available(std::size_t& available) {
    HopTransfer& t = *chain_->transfer;
    t.pump_body();
    available = t.body().available();
    if (available == 0 && (t.body().broken() || t.failed())) {
        available = 1;
    }
}

bool TransportRequest::read_data(char* buffer, std::size_t size, std::size_t& read) {
    HopTransfer& t = *chain_->transfer;
    t.pump_body();
    read = t.body().read(buffer, size);
    return read > 0 || size == 0 || (!t.failed() && !t.body().broken());
}

bool TransportRequest::raw_headers(Text& headers) const {
    const ResponseHeaders& received = chain_->transfer->headers();
    if (!received.complete()) {
        return false;
    }
    headers = Text(received.block());
    return true;
}

bool TransportRequest::proxy_answer() const {
    return chain_->transfer->headers().proxy_answer();
}
