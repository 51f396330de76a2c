/*
 * Sorts one hop's header lines into the server's block and a separate block for the tunnel answer,
 * counting every line in a shared ByteAccount. take_line() reports through Taken when a final
 * block completes, and leaves setting up the body to its caller.
 */
#include "transport_response_headers.h"

#include <cstdlib>

#include "text.h"

namespace {

long status_of(std::string_view status_line) {
    const std::size_t blank = status_line.find(' ');
    if (blank == std::string_view::npos) {
        return 0;
    }
    return std::strtol(std::string(status_line.substr(blank + 1, 3)).c_str(), nullptr, 10);
}

}  // namespace

bool ResponseHeaders::add_line(Block& block, std::string_view line) {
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

ResponseHeaders::Taken ResponseHeaders::take_line(std::string_view line, bool tunnel) {
    // Counted before the line end is stripped, and for tunnel lines too, in the account the body
    // shares.
    account_.add_header(line.size());
    if (!account_.header_within()) {
        return Taken::refused;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (tunnel) {
        add_line(tunnel_, line);
        return Taken::kept;
    }
    seen_ = true;
    if (!add_line(server_, line)) {
        return Taken::kept;
    }
    if (line.starts_with("HTTP/")) {
        location_.clear();
    } else if (final_complete() && line.empty()) {
        // Returned only for the empty line that just completed a final block. The end of an
        // interim block gives kept.
        return Taken::final_complete;
    } else if (lower_ascii(line.substr(0, 9)) == "location:") {
        location_.assign(line.substr(9));
    }
    return Taken::kept;
}

ResponseHeaders::TunnelAnswer ResponseHeaders::tunnel_answer() const {
    if (!tunnel_.complete) {
        return TunnelAnswer::pending;
    }
    if (tunnel_.status >= 100 && tunnel_.status < 200) {
        return TunnelAnswer::interim;
    }
    return tunnel_.status >= 200 && tunnel_.status < 300 ? TunnelAnswer::granted
                                                         : TunnelAnswer::refused;
}

bool ResponseHeaders::take_refused_codings() {
    if (!seen_ || server_.complete || server_.status < 200) {
        return false;
    }
    // The empty line closes the block, so final_complete() turns true for the lines kept so far.
    add_line(server_, "");
    location_.clear();
    return true;
}

bool ResponseHeaders::take_tunnel_refusal() {
    // A complete interim answer is no refusal: the real answer is still to follow.
    if (tunnel_answer() != TunnelAnswer::refused) {
        return false;
    }
    server_ = tunnel_;
    seen_ = true;
    proxy_answer_ = true;
    location_.clear();
    return true;
}
