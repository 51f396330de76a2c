#include "transport_response_body.h"

#include <algorithm>

#include "transport_header_fields.h"

ResponseBody::ResponseBody(ByteAccount& account) : account_(account) {}
ResponseBody::~ResponseBody() = default;

void ResponseBody::start(std::string_view block) {
    decoding_ = std::make_unique<TransferDecoding>(header_field_values(block, "transfer-encoding"));
    // A length told two ways is no length: whichever the library went by, the body read
    // would be a guess.
    broken_ = broken_ || !content_lengths_agree(block);
}

void ResponseBody::count_received(std::size_t bytes) {
    account_.add_received(bytes);
}

bool ResponseBody::take(std::string_view data) {
    if (broken()) {
        return true;  // nothing more of it is read
    }
    if (!wants_more()) {
        return false;
    }
    // What was taken is let go before more comes, also when a few bytes of it wait still (a
    // decoder that cannot yet tell what they start, a reader that took less than all), so
    // that the buffer never holds more than a piece or two of a body however it arrives.
    // Only once at least a piece has gone, so that what waits is moved seldom.
    if (delivered_at_ == delivered_.size() || delivered_at_ >= transport_limits::piece_bytes) {
        delivered_.erase(0, delivered_at_);
        delivered_at_ = 0;
    }
    delivered_.append(data);
    seen_ = seen_ || !data.empty();
    if (!coded()) {
        account_.add_body(data.size());
    }
    return true;
}

bool ResponseBody::wants_more() const {
    return delivered_.size() - delivered_at_ < transport_limits::piece_bytes;
}

void ResponseBody::decode(bool all_delivered) {
    if (ready() || !coded()) {
        return;
    }
    // Asked even with no byte waiting: an inner coding may still hold a piece of its own.
    // It stops at a piece of output, at the end of its step, or once every byte is decoded
    // as far as it goes.
    decoded_.clear();
    broken_ = !decoding_->decode(delivered_, delivered_at_, decoded_, account_);
    account_.add_body(available());
    // No body at all (HEAD, 204, 304) is no stream cut short.
    broken_ = broken_ || (available() == 0 && all_delivered && seen_ && !more_to_decode() &&
                          !decoding_->complete());
}

std::size_t ResponseBody::available() const {
    return coded() ? decoded_.waiting().size() : delivered_.size() - delivered_at_;
}

std::size_t ResponseBody::read(char* buffer, std::size_t size) {
    if (coded()) {
        const std::size_t count = std::min(size, decoded_.waiting().size());
        decoded_.waiting().copy(buffer, count);
        decoded_.take(count);
        return count;
    }
    const std::size_t count = std::min(size, delivered_.size() - delivered_at_);
    delivered_.copy(buffer, count, delivered_at_);
    delivered_at_ += count;
    return count;
}
