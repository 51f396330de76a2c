#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "text.h"

// An HTTP(S) client shaped like the classic request API: crack a URL, open a session (proxy,
// time-out), name a server, open a request on it, set credentials, options and header
// lines, send, receive the response headers, then read the body and the raw header block.
// Every handle frees what it holds when it goes. Calls block their thread; nothing is
// shared between sessions, so sessions on different threads are independent.

/// The parts of an absolute http or https URL.
struct UrlParts {
    bool secure = false;  ///< https
    Text host;            ///< as written ("[::1]" keeps its brackets)
    int port = 0;         ///< the URL's port, else the scheme's (80 or 443)
    Text path;            ///< from the "/" after the host up to "?" or "#"; may be empty
    Text extra_info;      ///< the rest: "?query" and "#fragment", as written
};

/// Splits `url`. False when the scheme is not http or https (case ignored) followed by
/// "://", the host is empty, or the port is not a number from 1 to 65535. A user name and
/// password before "@" are skipped.
bool crack_url(const Text& url, UrlParts& parts);

/// Whether this host can make HTTP and HTTPS requests.
bool transport_supported();

/// Proxy and time-out shared by a session's requests, and the engine that runs them with
/// its connections. The session must outlive its requests.
class TransportSession {
  public:
    /// `proxy` is "host:port" of an HTTP proxy, empty for direct connections; proxies that
    /// the environment names are never used.
    explicit TransportSession(const Text& proxy);
    ~TransportSession();
    TransportSession(const TransportSession&) = delete;
    TransportSession& operator=(const TransportSession&) = delete;

    /// False when the engine could not be made.
    [[nodiscard]] bool valid() const;
    /// Bounds each wait of the session's requests (resolving and connecting, sending, each
    /// wait for response data), never a whole transfer; a transfer slower on average over
    /// this long than transport_limits::min_bytes_per_second, or whose body gets no byte
    /// this long, has timed out too. Above 0; 30000 until set.
    void set_timeout(int milliseconds);

  private:
    friend class TransportRequest;
    struct State;
    std::unique_ptr<State> state_;
};

/// A server that a session's requests go to. Nothing is connected until a request is sent.
struct TransportConnection {
    const TransportSession& session;
    Text host;
    int port = 0;
};

enum class AuthTarget { server, proxy };

/// One request and its response. Server certificates are always verified, against the
/// system's trust store or the files that SSL_CERT_FILE and SSL_CERT_DIR name.
///
/// Unless switched off, redirects are followed here, one hop at a time: 301, 302, 303, 307
/// and 308 with a Location leading to http or https, never from https to http, at most 10;
/// any other response, a refused redirect included, is the final one, body and all. 303
/// turns every verb but HEAD into GET without a body, 301 and 302 turn POST into one; every
/// other hop keeps the verb and body. The header lines go on every hop but the caller's
/// Cookie and Authorization lines, which go, as the server credentials do, only to the
/// scheme, host and port of the first (one host however it is written: 127.1 is 127.0.0.1).
/// A Proxy-Authorization line is the proxy's: through a proxy it goes in each request for a
/// tunnel and in each plain request, never inside a tunnel; without one it goes, as
/// Authorization does, only to the first origin. A hop without the body
/// leaves the caller's Content-Length and Transfer-Encoding lines out too. Cookies that the
/// hops set are carried by the cookie rules (automatic cookies) and the public suffix list,
/// in one Cookie line with the caller's. A host name outside ASCII, the server's or a
/// Location's, goes in its ASCII form (IDNA2008 with the UTS 46 mapping) whatever the process
/// locale; a Location whose host has none is not followed.
///
/// A proxy's refusal of a tunnel (its answer to CONNECT that is no 2xx, after any interim 1xx)
/// is the response, as the proxy's answer to a plain request is: its header block alone, taken
/// as soon as that is complete, whatever body follows. Which lines are the proxy's is decided
/// on every connection, so a tunnel made anew under a later hop is no response either. Lines
/// after the final response's header block (a chunked body's trailers) are no response.
///
/// The body is read as it comes, never held more than a read ahead of the reader, and its
/// transfer codings besides chunked are undone whole as it is read: gzip as a series of
/// members, deflate with or without its zlib wrapper, every coding's end and trailer checked.
/// A body in any other coding or in more than five, a coded stream that is broken, cut short
/// or followed by bytes that start no further gzip member, a response whose Content-Length
/// values differ, and a response past a ceiling of transport_limits.h (the bytes off the
/// connection, framing included; what each coding makes; the body) are failed reads; what
/// came before the failure is read first. The library refuses more than five codings while it reads
/// the header: the lines before the Transfer-Encoding line that it refused are then the final
/// response.
class TransportRequest {
  public:
    /// `object_name` is the path and query to request, as the URL gave them: bytes that
    /// no URL may hold (blanks, control and non-ASCII characters, the last as UTF-8) are
    /// percent-escaped, nothing else is touched.
    TransportRequest(const TransportConnection& connection, const Text& verb,
                     const Text& object_name, bool secure);
    ~TransportRequest();
    TransportRequest(const TransportRequest&) = delete;
    TransportRequest& operator=(const TransportRequest&) = delete;

    /// False when no request could be made, or the server and object name form no URL (a
    /// host name without an ASCII form included).
    [[nodiscard]] bool valid() const;
    /// Basic credentials, sent to `target` (the server: only on hops to the first origin).
    void set_credentials(AuthTarget target, const Text& user, const Text& password);
    void disable_automatic_cookies();
    void disable_redirects();
    /// Adds the header lines of `header_text` (separated by CR LF; empty lines are skipped),
    /// sent byte for byte. Besides them the request carries only Host, Content-Length and
    /// what the connection needs. False, and nothing added, when a line cannot be sent as it
    /// stands: no colon, a name that is not a header token, or a lone CR or LF.
    bool add_headers(const Text& header_text);
    /// Connects (through the proxy; TLS for a secure request) and sends the request with
    /// `body`. False when no connection could be made (name, refusal, TLS, certificate, a
    /// proxy that is not there or breaks off) or the request could not be sent.
    bool send(Bytes body);
    /// Waits for the response headers of the final response, following the redirects. False
    /// when none came before the connection closed or a wait ran out, when a redirect's
    /// target could not be reached, or after the tenth redirect.
    bool receive_response();
    /// The body's length as the final response declares it; std::nullopt when it declares
    /// none. Only a hint: the body may end before it, or (broken off) never reach it.
    [[nodiscard]] std::optional<std::size_t> declared_body_size() const;
    /// The number of body bytes that a read takes without waiting; waits for some unless
    /// the body is over (then 0). After the transfer broke off, 1: the next read reports
    /// the failure.
    void query_data_available(std::size_t& available);
    /// Takes up to `size` body bytes into `buffer`. False when the body could not be read
    /// to its end (connection broken, a wait ran out, a coding not undone here, a ceiling
    /// passed).
    bool read_data(char* buffer, std::size_t size, std::size_t& read);
    /// The final response's header block: status line and header lines, each followed by
    /// CR LF, then the empty line. False before any response headers came.
    bool raw_headers(Text& headers) const;
    /// The final response is a proxy's refusal of the tunnel, not the server's: its cookies and
    /// Location are the proxy's, none of the site's.
    [[nodiscard]] bool proxy_answer() const;

  private:
    struct Chain;
    std::unique_ptr<Chain> chain_;
};
