#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The transfer codings of a response body other than chunked (which the library undoes),
/// undone here a piece at a time as the body is read: however far a body inflates, what is
/// held is one piece per coding. gzip (x-gzip) is undone as a series of members, deflate
/// with or without its zlib wrapper, at most five codings; a body in any other coding, or
/// in more, cannot be read.
class TransferDecoding {
  public:
    /// The Transfer-Encoding values of a response, in the order they came.
    explicit TransferDecoding(const std::vector<std::string_view>& values);
    ~TransferDecoding();
    TransferDecoding(const TransferDecoding&) = delete;
    TransferDecoding& operator=(const TransferDecoding&) = delete;

    /// Nothing to undo: the body is as the library delivers it.
    [[nodiscard]] bool none() const;
    /// Appends to `output` up to `room` decoded bytes, taking coded bytes from `input` from
    /// `taken` on (and moving `taken` past them). Fewer, or none, only when every byte taken
    /// is decoded as far as it goes: the input ran short, and no layer holds anything more.
    /// False when the body is in a coding not undone here, is not a valid stream, or goes
    /// on after a stream's end with bytes that start no further gzip member. With nothing
    /// to undo (none()) it takes nothing: the bytes are read as they came.
    bool decode(std::string_view input, std::size_t& taken, std::string& output, std::size_t room);
    /// Whether every coding's stream has come to its end, its trailer checked, and every
    /// byte decoded has been handed on.
    [[nodiscard]] bool complete() const;

  private:
    struct Layer;
    bool produce(std::size_t index, std::string_view input, std::size_t& taken, std::string& output,
                 std::size_t room);

    bool unknown_ = false;
    std::vector<std::unique_ptr<Layer>> layers_;  // the last coding applied comes first
};
