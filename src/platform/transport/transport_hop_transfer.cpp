#include "transport_hop_transfer.h"

#include <algorithm>
#include <string_view>

#include "transport_limits.h"
#include "transport_proxy_answer.h"

HopTransfer::HopTransfer(CURLM* multi, CURL* easy, TlsRecordWatch& tls, int timeout_ms)
    : multi_(multi),
      easy_(easy),
      tls_(tls),
      timeout_(timeout_ms),
      floor_(timeout_, transport_limits::min_bytes_per_second) {}

HopTransfer::~HopTransfer() {
    leave();
}

void HopTransfer::leave() {
    if (in_multi_) {
        curl_multi_remove_handle(multi_, easy_);
        in_multi_ = false;
        tls_.stop_counting_into(&account_);
    }
}

HopTransfer::Driven::Driven(HopTransfer& transfer) : transfer_(transfer) {
    transfer_.driving_ = true;
    transfer_.drive_began_ = Clock::now();
}

HopTransfer::Driven::~Driven() {
    transfer_.driven_ = transfer_.driven_time();
    transfer_.driving_ = false;
}

RateFloor::Duration HopTransfer::driven_time() const {
    return driving_ ? driven_ + (Clock::now() - drive_began_) : driven_;
}

std::uint64_t HopTransfer::progress() const {
    return static_cast<std::uint64_t>(uploaded_) + header_progress_ + account_.body();
}

bool HopTransfer::start() {
    CURL* const e = easy_;
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HopTransfer::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HopTransfer::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &HopTransfer::on_new_socket);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &HopTransfer::on_connected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    // The library shows its raw reads only to a debug function, and only when verbose.
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &HopTransfer::on_wire);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    if (!tls_.watch(e) || curl_multi_add_handle(multi_, e) != CURLM_OK) {
        return false;
    }
    in_multi_ = true;
    tls_.count_into(&account_);
    return true;
}

std::size_t HopTransfer::on_body(char* data, std::size_t /*item_size*/, std::size_t size,
                                 void* self) noexcept {
    auto* t = static_cast<HopTransfer*>(self);
    const std::size_t ready = t->body_.available();
    try {
        if (!t->body_.take(std::string_view(data, size))) {
            // Enough waits for the reader: the library keeps this until it is resumed.
            t->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
    } catch (...) {
        return 0;  // what came could not be stored: the transfer ends as broken
    }
    if (t->body_.broken()) {
        return 0;  // nothing more of it can be read: the transfer ends here
    }
    // Progress is body bytes for the reader; coded bytes become that once decoded.
    if (t->body_.available() > ready) {
        t->last_activity_ = Clock::now();
    }
    return size;
}

std::size_t HopTransfer::on_header(char* data, std::size_t /*item_size*/, std::size_t size,
                                   void* self) noexcept {
    auto* t = static_cast<HopTransfer*>(self);
    // Lines after the header block are trailers, no progress of the response.
    if (!t->headers_.final_complete()) {
        t->last_activity_ = Clock::now();
        t->header_progress_ += size;
    }
    try {
        return t->take_header_line(std::string_view(data, size));
    } catch (...) {
        return 0;
    }
}

std::size_t HopTransfer::take_header_line(std::string_view line) {
    // Lines before the connection stands are a proxy's answer to CONNECT.
    const bool tunnel = !connected_;
    switch (headers_.take_line(line, tunnel)) {
        case ResponseHeaders::Taken::refused:
            return 0;
        case ResponseHeaders::Taken::final_complete:
            body_.start(headers_.block());
            return line.size();
        case ResponseHeaders::Taken::kept:
            break;
    }
    if (!tunnel) {
        return line.size();
    }
    switch (headers_.tunnel_answer()) {
        case ResponseHeaders::TunnelAnswer::interim:
            // The library takes any complete answer to CONNECT as the last one. What follows
            // is read here, when it is known which socket is the proxy's.
            if (new_sockets_ == 1) {
                read_answer_after_interim(last_socket_, static_cast<int>(timeout_.count()),
                                          headers_);
            }
            return 0;
        case ResponseHeaders::TunnelAnswer::refused:
            // The library would read on through the refusal's body, a byte at a time and
            // without end if it has none; only its header block is wanted.
            return 0;
        default:
            return line.size();
    }
}

int HopTransfer::on_wire(CURL* /*easy*/, curl_infotype type, char* /*data*/, std::size_t size,
                         void* self) noexcept {
    // Every byte off the connection, as it comes: header lines, and the body with its chunk
    // framing, extensions and trailers before the library takes them apart.
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN) {
        static_cast<HopTransfer*>(self)->body_.count_received(size);
    }
    return 0;
}

int HopTransfer::on_new_socket(void* self, curl_socket_t socket, curlsocktype purpose) noexcept {
    auto* t = static_cast<HopTransfer*>(self);
    if (purpose == CURLSOCKTYPE_IPCXN) {
        // A new connection, with a new tunnel if there is a proxy: the library makes one
        // when a kept one broke under the request, and then asks for the tunnel again.
        t->connected_ = false;
        t->headers_.new_connection();
        t->account_.new_connection();
        ++t->new_sockets_;
        t->last_socket_ = socket;
    }
    return CURL_SOCKOPT_OK;
}

int HopTransfer::on_connected(void* self, char* /*ip*/, char* /*local_ip*/, int /*remote_port*/,
                              int /*local_port*/) noexcept {
    auto* t = static_cast<HopTransfer*>(self);
    t->connected_ = true;
    t->new_sockets_ = 0;
    // Making the connection has a time-out of its own; the floor holds from here on.
    t->floor_.start(t->driven_time());
    t->progress_on_floor_ = t->progress();
    return CURL_PREREQFUNC_OK;
}

bool HopTransfer::request_went_out() const {
    curl_off_t ready = 0;
    long size = 0;
    curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &ready);
    curl_easy_getinfo(easy_, CURLINFO_REQUEST_SIZE, &size);
    return headers_.seen() || (ready > 0 && size > 0);
}

std::optional<std::size_t> HopTransfer::declared_length() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(length);
}

void HopTransfer::finish(CURLcode code) {
    finished_ = true;
    // The library refuses a response with more codings than it stacks while reading its
    // header: what came of it is the response, whose body is a failed read.
    if (code == CURLE_BAD_CONTENT_ENCODING && headers_.take_refused_codings()) {
        body_.refuse();
    }
    // A proxy that refuses the tunnel has answered: that answer is the response.
    result_ = code != CURLE_OK && !connected_ && headers_.take_tunnel_refusal() ? CURLE_OK : code;
    leave();
}

void HopTransfer::resume() {
    paused_ = false;
    curl_easy_pause(easy_, CURLPAUSE_CONT);
}

void HopTransfer::perform() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
            finish(message->data.result);
        }
    }
    // Not every byte comes to a callback that could refuse it: TLS records and messages that
    // carry no byte of the response are only counted.
    if (!finished_ && !account_.within()) {
        finish(CURLE_FILESIZE_EXCEEDED);
    }
}

bool HopTransfer::timed_out() {
    const Clock::time_point now = Clock::now();
    curl_off_t sent = 0;
    curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &sent);
    if (sent != uploaded_) {
        uploaded_ = sent;
        last_activity_ = now;
    }
    const std::uint64_t progress_now = progress();
    floor_.add(driven_time(), progress_now - progress_on_floor_);
    progress_on_floor_ = progress_now;
    if (now - last_activity_ < timeout_ && !floor_.fallen_below(driven_time())) {
        return false;
    }
    finish(CURLE_OPERATION_TIMEDOUT);
    return true;
}

void HopTransfer::wait() {
    // Decoding that goes on is no wait, but its time counts as one.
    if (timed_out() || body_.more_to_decode()) {
        return;
    }
    const auto idle = Clock::now() - last_activity_;
    // A step of the floor's window at most, so that a fall below it is found in time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min<Clock::duration>(timeout_ - idle, floor_.step()));
    const int wait =
        static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 1000));
    curl_multi_poll(multi_, nullptr, 0, wait, nullptr);
}

void HopTransfer::pump(const std::function<bool()>& reached) {
    const Driven driven(*this);
    drive(reached);
}

void HopTransfer::drive(const std::function<bool()>& reached) {
    last_activity_ = Clock::now();
    while (!finished_ && !reached()) {
        if (resumable()) {
            resume();  // may deliver what it held at once
            continue;
        }
        perform();
        if (!finished_ && !reached() && !resumable()) {
            wait();
        }
    }
}

void HopTransfer::pump_body() {
    const Driven driven(*this);
    drive([this] {
        body_.decode(false);
        return body_.ready();
    });
    // What came before the transfer ended may take more steps to decode; after a failure,
    // what the step makes is all that is read.
    body_.decode(finished_);
    while (!failed() && body_.more_to_decode() && !body_.ready() && !timed_out()) {
        body_.decode(finished_);
    }
}
