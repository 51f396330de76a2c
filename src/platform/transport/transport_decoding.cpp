#include "transport_decoding.h"

#include <zlib.h>

#include <algorithm>

#include "text.h"

namespace {

/// The window bits that read a stream starting with `lead` (two bytes): a gzip member or a
/// zlib stream, whichever it is; else, for `deflate`, raw deflate as servers also send it
/// (read so by libcurl and browsers alike). 0 when it is no stream of the coding.
int window_bits(std::string_view lead, bool deflate) {
    const auto first = static_cast<unsigned char>(lead[0]);
    const auto second = static_cast<unsigned char>(lead[1]);
    if (first == 0x1f && second == 0x8b) {
        return MAX_WBITS + 16;
    }
    const bool zlib_header = (first & 0x0f) == Z_DEFLATED && (first >> 4) + 8 <= MAX_WBITS &&
                             ((first << 8) | second) % 31 == 0;
    if (zlib_header) {
        return MAX_WBITS;
    }
    return deflate ? -MAX_WBITS : 0;
}

}  // namespace

struct TransferDecoding::Layer {
    z_stream stream{};
    bool deflate = false;        // the coding's name; gzip otherwise
    bool open = false;           // the stream's format is known and zlib set up for it
    bool gzip = false;           // the stream is gzip, so that further members may follow its end
    bool ended = false;          // the last stream or member came to its end, trailer checked
    Piece held;                  // decoded, for the layer above
    std::size_t step_taken = 0;  // coded bytes taken in this step of decoding
    // Between two blocks, the next one's header starts with the `boundary_bits` unused bits
    // of the last byte taken (`boundary_hold`); its type is told once three bits are there.
    bool at_boundary = false;
    unsigned boundary_hold = 0;
    int boundary_bits = 0;
    unsigned char last_taken = 0;
    // The block being read, once its header is told: its type, whether it is the stream's
    // last and whether it has made bytes yet; and whether the block before it made any.
    bool in_block = false;
    bool block_dynamic = false;
    bool block_last = false;
    bool block_made = false;
    bool previous_made = false;

    explicit Layer(bool is_deflate) : deflate(is_deflate) {}
    ~Layer() {
        if (open) {
            inflateEnd(&stream);
        }
    }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    /// Makes ready for the stream, or the further gzip member, that starts `source`; false
    /// when `source` starts no such thing. With too few bytes to tell, nothing is done.
    bool start(std::string_view source) {
        if (!open) {
            if (source.size() < 2) {
                return true;
            }
            const int bits = window_bits(source, deflate);
            if (bits == 0 || inflateInit2(&stream, bits) != Z_OK) {
                return false;
            }
            open = true;
            gzip = bits > MAX_WBITS;
            // Raw deflate starts with a block; a wrapped stream's header ends at a boundary.
            at_boundary = bits < 0;
            return true;
        }
        // A member starts 1f 8b; zlib checks the second byte once it comes.
        if (!gzip || static_cast<unsigned char>(source[0]) != 0x1f) {
            return false;
        }
        ended = false;
        previous_made = false;
        return inflateReset(&stream) == Z_OK;
    }

    /// Counts what reading the block whose header starts here costs its layer, `index`, in
    /// `account`, once `source` (what follows the last byte taken) holds enough of the header
    /// to tell. Whether it counted anything.
    bool note_block(std::string_view source, std::size_t index, ByteAccount& account) {
        if (!at_boundary || (boundary_bits < 3 && source.empty())) {
            return false;
        }
        const unsigned header =
            boundary_bits < 3
                ? boundary_hold | (unsigned{static_cast<unsigned char>(source[0])} << boundary_bits)
                : boundary_hold;
        at_boundary = false;
        constexpr unsigned dynamic_type = 2;  // the two bits after the last-block bit
        in_block = true;
        block_last = (header & 1U) != 0;
        block_dynamic = ((header >> 1) & 3U) == dynamic_type;
        block_made = false;
        account.add_block_cost(index, block_dynamic ? transport_limits::dynamic_block_cost : 1);
        return true;
    }

    /// Notes where the inflate call that took `used` bytes and made `made` stopped: between
    /// two blocks of the stream (zlib, asked to stop there, says so in data_type), or
    /// elsewhere. A block that ends there having made nothing costs its layer, `index`, in
    /// `account`; whether it counted anything.
    bool note_stop(std::size_t used, std::size_t made, std::size_t index, ByteAccount& account) {
        if (used > 0) {
            last_taken = *(stream.next_in - 1);
        }
        block_made = block_made || made > 0;
        constexpr int between_blocks = 128;
        constexpr int after_last_block = 64;
        constexpr int unused_bits = 7;
        if ((stream.data_type & between_blocks) == 0) {
            return false;
        }
        bool costed = false;
        if (in_block) {
            in_block = false;
            // One that made nothing costs, unless it is the stored or fixed one that a flush
            // leaves as its mark after a block that made bytes, or one that ends the stream.
            std::size_t cost = 0;
            if (!block_made && block_dynamic) {
                cost = transport_limits::dynamic_block_cost;
            } else if (!block_made && !block_last && !previous_made) {
                cost = 1;
            }
            previous_made = block_made;
            account.add_empty_block_cost(index, cost);
            costed = cost > 0;
        }
        if ((stream.data_type & after_last_block) == 0) {
            at_boundary = true;
            boundary_bits = stream.data_type & unused_bits;
            boundary_hold = boundary_bits > 0 ? unsigned{last_taken} >> (8 - boundary_bits) : 0;
        }
        return costed;
    }
};

TransferDecoding::TransferDecoding(const std::vector<std::string_view>& values) {
    for (const std::string_view value : values) {
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string coding = lower_ascii(trim_blanks(rest.substr(0, comma)));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (coding.empty() || coding == "chunked" || coding == "identity") {
                continue;
            }
            if ((coding != "gzip" && coding != "x-gzip" && coding != "deflate") ||
                layers_.size() == transport_limits::max_codings) {
                unknown_ = true;
                continue;
            }
            layers_.insert(layers_.begin(), std::make_unique<Layer>(coding == "deflate"));
        }
    }
}

TransferDecoding::~TransferDecoding() = default;

bool TransferDecoding::none() const {
    return layers_.empty() && !unknown_;
}

bool TransferDecoding::complete() const {
    if (unknown_) {
        return false;
    }
    for (std::size_t index = 0; index < layers_.size(); ++index) {
        const Layer& layer = *layers_[index];
        const bool last = index + 1 == layers_.size();
        if (!layer.ended || (!last && !layer.held.waiting().empty())) {
            return false;
        }
    }
    return true;
}

bool TransferDecoding::decode(std::string_view input, std::size_t& taken, Piece& output,
                              ByteAccount& account) {
    for (const auto& layer : layers_) {
        layer->step_taken = 0;
    }
    step_spent_ = false;
    return !unknown_ && produce(layers_.size() - 1, input, taken, output, account);
}

bool TransferDecoding::step_spent() const {
    return step_spent_;
}

bool TransferDecoding::produce(std::size_t index, std::string_view input, std::size_t& taken,
                               Piece& output, ByteAccount& account) {
    Layer& layer = *layers_[index];
    Layer* const below = index > 0 ? layers_[index - 1].get() : nullptr;
    while (output.room() > 0) {
        std::string_view source = input.substr(taken);
        if (below != nullptr) {
            // Refilled once used up, and also while a stream's first two bytes, which tell
            // its format, straddle the end of the piece.
            if (below->held.waiting().size() < (layer.open ? 1 : 2)) {
                below->held.compact();
                if (!produce(index - 1, input, taken, below->held, account)) {
                    return false;
                }
            }
            source = below->held.waiting();
        }
        if (!layer.open || layer.ended) {
            if (source.empty()) {
                return true;
            }
            if (!layer.start(source)) {
                return false;
            }
            if (!layer.open) {
                return true;  // too few bytes yet to tell the format
            }
            // A stream or member starts: its header and trailer cost something to read
            // however little it holds.
            account.add_block_cost(index, transport_limits::stream_cost);
            if (!account.within()) {
                return false;
            }
        }
        // A step takes at most a piece of each layer's input, so that however long a stream
        // takes to decode, each step is short and the time-out is looked at between them.
        const std::size_t allowed = transport_limits::piece_bytes - layer.step_taken;
        if (allowed == 0) {
            step_spent_ = true;
            return true;
        }
        const bool read_block = layer.note_block(source, index, account);
        layer.stream.next_in =
            reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));  // zlib never writes it
        layer.stream.avail_in = static_cast<uInt>(std::min(source.size(), allowed));
        layer.stream.next_out = reinterpret_cast<Bytef*>(output.space());
        layer.stream.avail_out = static_cast<uInt>(output.room());
        const uInt offered_in = layer.stream.avail_in;
        const uInt offered_out = layer.stream.avail_out;
        // Stopping between blocks tells each block's type, and so what the stream costs.
        const int code = inflate(&layer.stream, Z_BLOCK);
        const std::size_t used = offered_in - layer.stream.avail_in;
        const std::size_t made = offered_out - layer.stream.avail_out;
        layer.step_taken += used;
        const bool costed = layer.note_stop(used, made, index, account) || read_block;
        output.add(made);
        if (below != nullptr) {
            below->held.take(used);
        } else {
            taken += used;
        }
        // Counted after every call, so that a layer that inflates without end is stopped at
        // its ceiling however little the layers above make of it.
        account.add_layer_output(index, made);
        if ((made > 0 || costed) && !account.within()) {
            return false;
        }
        if (code == Z_STREAM_END) {
            layer.ended = true;
        } else if (code != Z_OK && code != Z_BUF_ERROR) {
            return false;
        } else if (used == 0 && made == 0) {
            return true;
        }
    }
    return true;
}
