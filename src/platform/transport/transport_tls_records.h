#pragma once

#include <curl/curl.h>

#include "transport_byte_account.h"

/// What comes off a session's TLS connections, seen as the TLS library reads it and before it
/// takes it apart: each record whole (header, padding and tag included), and each handshake
/// message, those after the handshake among them. Each counts into the account of the
/// transfer under way, so that a peer that pads a byte of body into a large record, or sends
/// messages of the protocol between body bytes, pays for them against the ceilings.
///
/// A connection that the library keeps reports here for as long as it lives, also to a later
/// transfer that takes it over: the watch must outlive every connection of the session.
class TlsRecordWatch {
  public:
    /// Has each TLS connection that `easy` makes from now on report here. False when the
    /// library's TLS is not the one read here (tls_records_watchable).
    bool watch(CURL* easy);
    /// The account that what comes counts into from now on; nullptr while no transfer of the
    /// session is under way.
    void count_into(ByteAccount* account) { account_ = account; }
    /// `account` stops counting, if it is the one counted into.
    void stop_counting_into(const ByteAccount* account) {
        if (account_ == account) {
            account_ = nullptr;
        }
    }

    /// A record header read, of a record of `length` bytes after it.
    void record_read(std::size_t length);
    /// A handshake message read.
    void handshake_message_read();

  private:
    ByteAccount* account_ = nullptr;
};

/// Whether the library's TLS is the one that TlsRecordWatch reads: OpenSSL.
bool tls_records_watchable();
