/*
 * Collects one hop's response in two parts. take_header_line() builds separate blocks for the
 * server and for the proxy's tunnel answer, and once the server's final block ends, it sets up the
 * body's transfer decoding from it. take_body() then stores body bytes in coded_. body_ready()
 * decodes them into ready_ for read(); with no coding, read() takes them straight from coded_.
 * Once broken_ is set it stays set until reset(), which must come between hops.
 */
#include "transport_response.h"

#include <algorithm>
#include <cstdlib>

#include "text.h"
#include "transport_header_fields.h"

namespace {

long status_of(std::string_view status_line) {
    const std::size_t blank = status_line.find(' ');
    if (blank == std::string_view::npos) {
        return 0;
    }
    // Example: "HTTP/1.1 404 Not Found" gives 404 from the three characters after the first blank.
    // A code that cannot be read gives 0, which add_line treats like an interim status, as it is
    // below 200.
    return std::strtol(std::string(status_line.substr(blank + 1, 3)).c_str(), nullptr, 10);
}

}  // namespace

ResponseCollector::ResponseCollector() = default;
ResponseCollector::~ResponseCollector() = default;

void ResponseCollector::reset() {
    server_ = Block();
    tunnel_ = Block();
    header_bytes_ = 0;
    header_seen_ = false;
    proxy_answer_ = false;
    location_.clear();
    decoding_.reset();
    coded_.clear();
    coded_at_ = 0;
    ready_.clear();
    account_ = ByteAccount();
    body_seen_ = false;
    broken_ = false;
}

bool ResponseCollector::add_line(Block& block, std::string_view line) {
    // A complete final block takes no more lines, not even one starting with "HTTP/", so a trailer
    // never replaces it.
    if (block.complete && block.status >= 200) {
        return false;
    }
    // Each response (an interim 1xx, each answer of a proxy) starts a block of its own.
    if (line.starts_with("HTTP/")) {
        block.text.assign(line);
        block.text += "\r\n";
        block.complete = false;
        block.status = status_of(line);
        return true;
    }
    if (block.complete) {
        return false;
    }
    block.text += line;
    block.text += "\r\n";
    block.complete = line.empty();
    return true;
}

bool ResponseCollector::take_header_line(std::string_view line, bool tunnel) {
    // Counted before the line end is stripped, and for tunnel lines too, so the ceiling covers
    // every byte handed over.
    header_bytes_ += line.size();
    if (header_bytes_ > transport_limits::max_header_bytes) {
        return false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (tunnel) {
        add_line(tunnel_, line);
        return true;
    }
    header_seen_ = true;
    if (!add_line(server_, line)) {
        // A dropped trailer is still taken: only the ceiling makes this false.
        return true;
    }
    if (line.starts_with("HTTP/")) {
        location_.clear();
    } else if (final_headers() && line.empty()) {
        decoding_ = std::make_unique<TransferDecoding>(
            header_field_values(server_.text, "transfer-encoding"));
        // A length told two ways is no length: whichever the library went by, the body read
        // would be a guess.
        broken_ = broken_ || !content_lengths_agree(server_.text);
    } else if (lower_ascii(line.substr(0, 9)) == "location:") {
        // The raw value after the colon is kept, leading blanks included. A later Location
        // replaces it, and a new status line clears it.
        location_.assign(line.substr(9));
    }
    return true;
}

bool ResponseCollector::take_body(std::string_view data) {
    if (broken_) {
        return true;  // nothing more of it is read
    }
    if (!wants_body()) {
        return false;
    }
    // Once the reader has taken everything, the buffer starts again; otherwise new bytes go behind
    // the unread ones, which wants_body() keeps under a piece.
    if (coded_at_ == coded_.size()) {
        coded_.clear();
        coded_at_ = 0;
    }
    coded_.append(data);
    body_seen_ = body_seen_ || !data.empty();
    // Coded bytes are counted in body_ready() as decoded output instead, so each body byte is
    // counted once.
    if (!coded()) {
        account_.add_body(data.size());
        broken_ = broken_ || !account_.within();
    }
    return true;
}

void ResponseCollector::count_received(std::size_t bytes) {
    account_.add_received(bytes);
    broken_ = broken_ || !account_.within();
}

bool ResponseCollector::wants_body() const {
    return coded_.size() - coded_at_ < transport_limits::piece_bytes;
}

bool ResponseCollector::body_ready(bool all_delivered) {
    if (broken_ || available() > 0) {
        return true;
    }
    if (!coded()) {
        return false;
    }
    // Asked even with no byte waiting: an inner coding may still hold a piece of its own.
    // It stops at a piece of output, or once every byte is decoded as far as it goes.
    ready_.clear();
    // The decoder reads on from coded_at_ in coded_, moves coded_at_ forward, and fills ready_. A
    // false result means the coding is broken.
    broken_ = !decoding_->decode(coded_, coded_at_, ready_, account_);
    account_.add_body(available());
    broken_ = broken_ || !account_.within();
    if (broken_ || available() > 0) {
        return true;
    }
    // No body at all (HEAD, 204, 304) is no stream cut short.
    broken_ = all_delivered && body_seen_ && !decoding_->complete();
    return broken_;
}

std::size_t ResponseCollector::available() const {
    return coded() ? ready_.waiting().size() : coded_.size() - coded_at_;
}

std::size_t ResponseCollector::read(char* buffer, std::size_t size) {
    if (coded()) {
        const std::size_t count = std::min(size, ready_.waiting().size());
        ready_.waiting().copy(buffer, count);
        ready_.take(count);
        return count;
    }
    const std::size_t count = std::min(size, coded_.size() - coded_at_);
    coded_.copy(buffer, count, coded_at_);
    coded_at_ += count;
    return count;
}

ResponseCollector::TunnelAnswer ResponseCollector::tunnel_answer() const {
    if (!tunnel_.complete) {
        return TunnelAnswer::pending;
    }
    if (tunnel_.status >= 100 && tunnel_.status < 200) {
        return TunnelAnswer::interim;
    }
    return tunnel_.status >= 200 && tunnel_.status < 300 ? TunnelAnswer::granted
                                                         : TunnelAnswer::refused;
}

bool ResponseCollector::take_refused_codings() {
    // There is something to cut off only when a block with a final status has begun and its empty
    // line has not yet come.
    if (!header_seen_ || server_.complete || server_.status < 200) {
        return false;
    }
    // The empty line closes the block, so final_headers() turns true. No decoding is set up here,
    // and broken_ stops any reading of the body.
    add_line(server_, "");
    location_.clear();
    broken_ = true;
    return true;
}

bool ResponseCollector::take_tunnel_refusal() {
    if (!tunnel_.complete || (tunnel_.status >= 200 && tunnel_.status < 300)) {
        return false;
    }
    // The proxy's block becomes the server's, so status() and header_block() report the proxy's
    // answer.
    server_ = tunnel_;
    header_seen_ = true;
    proxy_answer_ = true;
    location_.clear();
    return true;
}
