#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "transport_byte_account.h"
#include "transport_rate_floor.h"
#include "transport_response_body.h"
#include "transport_response_headers.h"
#include "transport_tls_records.h"

/// One hop's transfer on an easy handle that is set up for it, driven through the session's
/// multi handle so that each phase of the request (send, receive, each read) can wait on its
/// own. The library's callbacks take what it delivers into the hop's response: the header
/// lines (a proxy's answers apart from the server's), the body, and every byte that comes off
/// the connection, counted in the response's one account (over TLS through `tls`, the
/// session's watch of its TLS records).
///
/// Once the connection stands, the transfer must bring at least the rate floor on average over
/// every stretch as long as the time-out. Its clock runs while the transfer is driven (pump,
/// pump_body), not while a reader that holds it paused takes its time.
class HopTransfer {
  public:
    /// Each wait is bounded by `timeout_ms`; `easy`, `multi` and `tls` must outlive it.
    HopTransfer(CURLM* multi, CURL* easy, TlsRecordWatch& tls, int timeout_ms);
    /// Leaves the multi handle.
    ~HopTransfer();
    HopTransfer(const HopTransfer&) = delete;
    HopTransfer& operator=(const HopTransfer&) = delete;

    /// Points the library's callbacks (and the TLS watch) here and starts the transfer. False
    /// when it cannot.
    bool start();
    /// Drives the transfer until `reached` holds, it ends, or a wait outlasts the time-out or
    /// the transfer falls below the rate floor (it is then abandoned as timed out).
    void pump(const std::function<bool()>& reached);
    /// Waits until body bytes are ready to read, or the body is over or broke off.
    void pump_body();
    /// Ends the transfer where it stands: nothing more is delivered.
    void leave();

    /// Whether the request reached the server: the connection (tunnel and TLS included)
    /// was complete and request bytes went out, or a response began.
    [[nodiscard]] bool request_went_out() const;
    /// The transfer ended, and not as it should: broken off, or a wait ran out.
    [[nodiscard]] bool failed() const { return finished_ && result_ != CURLE_OK; }
    /// The connection (a proxy's tunnel included) stands, so the response is the server's.
    [[nodiscard]] bool connected() const { return connected_; }
    /// The body's length as the response declares it; std::nullopt when it declares none.
    [[nodiscard]] std::optional<std::size_t> declared_length() const;
    [[nodiscard]] const ResponseHeaders& headers() const { return headers_; }
    [[nodiscard]] ResponseBody& body() { return body_; }
    [[nodiscard]] const ResponseBody& body() const { return body_; }

  private:
    using Clock = std::chrono::steady_clock;

    /// The transfer's clock runs while one lives: for the rate floor, only time that the
    /// transfer is driven counts.
    class Driven {
      public:
        explicit Driven(HopTransfer& transfer);
        ~Driven();
        Driven(const Driven&) = delete;
        Driven& operator=(const Driven&) = delete;

      private:
        HopTransfer& transfer_;
    };

    // The callbacks run inside the library's C code: nothing may be thrown through them.
    static std::size_t on_body(char* data, std::size_t item_size, std::size_t size,
                               void* self) noexcept;
    static std::size_t on_header(char* data, std::size_t item_size, std::size_t size,
                                 void* self) noexcept;
    static int on_wire(CURL* easy, curl_infotype type, char* data, std::size_t size,
                       void* self) noexcept;
    static int on_new_socket(void* self, curl_socket_t socket, curlsocktype purpose) noexcept;
    static int on_connected(void* self, char* ip, char* local_ip, int remote_port,
                            int local_port) noexcept;

    /// Takes one header line; the number of bytes the library is told were taken.
    std::size_t take_header_line(std::string_view line);
    void finish(CURLcode code);
    /// A paused transfer whose reader has caught up: it goes on at once, for a paused
    /// transfer has no socket that a wait could wake on.
    [[nodiscard]] bool resumable() const { return paused_ && body_.wants_more(); }
    void resume();
    /// Lets the library do what it can now, and takes note of the transfer's end, or ends it
    /// once a count of the account is past its ceiling.
    void perform();
    /// Drives the transfer until `reached` holds, it ends, or it times out.
    void drive(const std::function<bool()>& reached);
    /// The transfer's clock: how long it has been driven.
    [[nodiscard]] RateFloor::Duration driven_time() const;
    /// The bytes so far that count as progress: the request's bytes sent, the header lines
    /// before the body, the body bytes made ready to read.
    [[nodiscard]] std::uint64_t progress() const;
    /// Whether the time-out has passed since the last progress, or the transfer brought less
    /// than the rate floor over a whole time-out; the transfer then ends as timed out.
    bool timed_out();
    /// Waits for the connection, up to what is left of the time-out, unless the body has
    /// more to decode first; once none is left, the transfer ends as timed out.
    void wait();

    CURLM* multi_;
    CURL* easy_;
    TlsRecordWatch& tls_;
    std::chrono::milliseconds timeout_;
    ByteAccount account_;
    ResponseHeaders headers_{account_};
    ResponseBody body_{account_};

    bool in_multi_ = false;
    bool finished_ = false;
    bool paused_ = false;
    bool connected_ = false;
    // The sockets opened since the connection under way began, and the last of them: the one
    // that a proxy answers on when it is the only one.
    int new_sockets_ = 0;
    curl_socket_t last_socket_ = CURL_SOCKET_BAD;
    CURLcode result_ = CURLE_OK;
    Clock::time_point last_activity_;
    curl_off_t uploaded_ = 0;
    std::uint64_t header_progress_ = 0;  // header lines before the body
    RateFloor floor_;
    std::uint64_t progress_on_floor_ = 0;  // the progress that the floor has been given
    RateFloor::Duration driven_{};         // before the current drive began
    bool driving_ = false;
    Clock::time_point drive_began_;
};
