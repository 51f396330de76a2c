#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "transport_byte_account.h"
#include "transport_decoding.h"
#include "transport_piece.h"

/// The body of one hop's response between the library and the reader: the bytes as the
/// library delivers them, held only a piece ahead of the reader (once that much waits, the
/// transfer should pause until the reader has caught up), and its transfer codings undone a
/// piece at a time. The body breaks once any count of its account passes its ceiling.
class ResponseBody {
  public:
    /// Counts into `account`, which must outlive it.
    explicit ResponseBody(ByteAccount& account);
    ~ResponseBody();
    ResponseBody(const ResponseBody&) = delete;
    ResponseBody& operator=(const ResponseBody&) = delete;

    /// Readies for the body of the response whose complete header block is `block`: its
    /// transfer codings, and whether its length can be trusted (Content-Length values that
    /// differ leave it none, and the body broken).
    void start(std::string_view block);
    /// The library refused the response's codings: its body cannot be read.
    void refuse() { broken_ = true; }
    /// Counts bytes as they came off the connection.
    void count_received(std::size_t bytes);

    /// Takes body bytes as the library delivers them. False, and nothing taken, when enough
    /// is waiting already: the transfer should pause and deliver them again later.
    bool take(std::string_view data);
    /// Whether a paused transfer may deliver again.
    [[nodiscard]] bool wants_more() const;

    /// Undoes a step's share of the coded bytes waiting, and of what the decoder still
    /// holds, unless decoded bytes wait already. `all_delivered`: the transfer has ended, so a
    /// coded body that has not come to its end by now never will, and is broken.
    void decode(bool all_delivered);
    /// Whether the last decode() ended its step with more to decode: it should be asked
    /// again before any wait for the connection.
    [[nodiscard]] bool more_to_decode() const {
        return !broken() && coded() && decoding_->step_spent();
    }
    /// Whether bytes wait to be read or the body cannot be read on.
    [[nodiscard]] bool ready() const { return broken() || available() > 0; }
    /// The bytes ready to read.
    [[nodiscard]] std::size_t available() const;
    /// Moves up to `size` ready bytes into `buffer`; the number moved.
    std::size_t read(char* buffer, std::size_t size);
    /// The body turned out not to be readable: in an unknown coding, broken, or past a
    /// ceiling. Nothing more of it need be delivered.
    [[nodiscard]] bool broken() const { return broken_ || !account_.within(); }

  private:
    [[nodiscard]] bool coded() const { return decoding_ != nullptr && !decoding_->none(); }

    ByteAccount& account_;
    std::unique_ptr<TransferDecoding> decoding_;
    std::string delivered_;  // as delivered, not yet decoded (or, with no coding, read)
    std::size_t delivered_at_ = 0;
    Piece decoded_;  // not yet read
    bool seen_ = false;
    bool broken_ = false;
};
