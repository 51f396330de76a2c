#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The transfer codings of a response body other than chunked (which the library undoes),
/// undone here a piece at a time as the body is read: however far a body inflates, what is
/// held is one piece per coding. gzip (x-gzip) and deflate are undone; a body in any other
/// coding cannot be read.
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
    /// `taken` on (and moving `taken` past them). Fewer, or none, when the input runs short.
    /// False when the body is in a coding not undone here or is not a valid stream. With
    /// nothing to undo (none()) it takes nothing: the bytes are read as they came.
    bool decode(std::string_view input, std::size_t& taken, std::string& output, std::size_t room);
    /// Whether every coding's stream has come to its end.
    [[nodiscard]] bool complete() const;

  private:
    struct Layer;
    bool produce(std::size_t index, std::string_view input, std::size_t& taken, std::string& output,
                 std::size_t room);

    bool unknown_ = false;
    std::vector<std::unique_ptr<Layer>> layers_;  // the last coding applied comes first
};
