#include "transport_tls_records.h"

#include <openssl/ssl.h>

#include <string_view>

namespace {

// The callbacks run inside the TLS library's and the library's C code: nothing may be thrown
// through them.

/// The TLS library's report of each thing it reads or writes.
void on_tls_message(int write, int /*version*/, int content_type, const void* data,
                    std::size_t size, SSL* /*ssl*/, void* self) noexcept {
    if (write != 0) {
        return;
    }
    auto* watch = static_cast<TlsRecordWatch*>(self);
    if (content_type == SSL3_RT_HEADER && size == SSL3_RT_HEADER_LENGTH) {
        const auto* header = static_cast<const unsigned char*>(data);
        watch->record_read(static_cast<std::size_t>(header[3]) << 8 | header[4]);
    } else if (content_type == SSL3_RT_HANDSHAKE) {
        watch->handshake_message_read();
    }
}

/// The library hands over each new connection's TLS context before the connection uses it.
CURLcode on_tls_context(CURL* /*easy*/, void* context, void* self) noexcept {
    auto* tls = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_msg_callback(tls, on_tls_message);
    SSL_CTX_set_msg_callback_arg(tls, self);
    // A read comes back after each message of the protocol, not only once body bytes come,
    // so that the account is looked at between messages that bring none.
    SSL_CTX_clear_mode(tls, SSL_MODE_AUTO_RETRY);
    return CURLE_OK;
}

}  // namespace

bool TlsRecordWatch::watch(CURL* easy) {
    // Another TLS library would hand over a context of its own kind.
    return tls_records_watchable() &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &on_tls_context) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}

void TlsRecordWatch::record_read(std::size_t length) {
    if (account_ != nullptr) {
        account_->add_tls_record(SSL3_RT_HEADER_LENGTH + length);
    }
}

void TlsRecordWatch::handshake_message_read() {
    if (account_ != nullptr) {
        account_->add_handshake_message();
    }
}

bool tls_records_watchable() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && info->ssl_version != nullptr &&
           std::string_view(info->ssl_version).starts_with("OpenSSL/");
}
