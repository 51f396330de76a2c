#include "transport_decoding.h"

#include <zlib.h>

#include <algorithm>

#include "text.h"

namespace {

/// Layers beyond any sane server's; each one holds a piece of its own.
constexpr std::size_t max_layers = 5;
/// How much one layer decodes ahead of the layer above it.
constexpr std::size_t piece_bytes = std::size_t{256} * 1024;

}  // namespace

struct TransferDecoding::Layer {
    z_stream stream{};
    bool open = false;
    bool ended = false;
    std::string held;  // decoded, for the layer above
    std::size_t held_at = 0;

    Layer() {
        // 32 added to the window bits: a zlib or a gzip header, whichever comes.
        open = inflateInit2(&stream, MAX_WBITS + 32) == Z_OK;
    }
    ~Layer() {
        if (open) {
            inflateEnd(&stream);
        }
    }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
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
                layers_.size() == max_layers) {
                unknown_ = true;
                continue;
            }
            layers_.insert(layers_.begin(), std::make_unique<Layer>());
            unknown_ = unknown_ || !layers_.front()->open;
        }
    }
}

TransferDecoding::~TransferDecoding() = default;

bool TransferDecoding::none() const {
    return layers_.empty() && !unknown_;
}

bool TransferDecoding::complete() const {
    return !unknown_ && (layers_.empty() || layers_.back()->ended);
}

bool TransferDecoding::decode(std::string_view input, std::size_t& taken, std::string& output,
                              std::size_t room) {
    if (unknown_) {
        return false;
    }
    if (layers_.empty()) {
        return true;  // nothing to undo: the reader takes the bytes as they came
    }
    if (!produce(layers_.size() - 1, input, taken, output, room)) {
        return false;
    }
    if (complete()) {
        taken = input.size();  // whatever follows the end of the stream means nothing
    }
    return true;
}

bool TransferDecoding::produce(std::size_t index, std::string_view input, std::size_t& taken,
                               std::string& output, std::size_t room) {
    Layer& layer = *layers_[index];
    while (room > 0 && !layer.ended) {
        std::string_view source = input.substr(taken);
        std::size_t* source_at = &taken;
        if (index > 0) {
            Layer& below = *layers_[index - 1];
            if (below.held_at == below.held.size()) {
                below.held.clear();
                below.held_at = 0;
                if (!produce(index - 1, input, taken, below.held, piece_bytes)) {
                    return false;
                }
            }
            source = std::string_view(below.held).substr(below.held_at);
            source_at = &below.held_at;
        }
        if (source.empty()) {
            return true;
        }
        const std::size_t before = output.size();
        output.resize(before + room);
        layer.stream.next_in =
            reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));  // zlib never writes it
        layer.stream.avail_in = static_cast<uInt>(std::min<std::size_t>(source.size(), UINT32_MAX));
        layer.stream.next_out = reinterpret_cast<Bytef*>(output.data() + before);
        layer.stream.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT32_MAX));
        const uInt offered_in = layer.stream.avail_in;
        const uInt offered_out = layer.stream.avail_out;
        const int code = inflate(&layer.stream, Z_NO_FLUSH);
        const std::size_t used = offered_in - layer.stream.avail_in;
        const std::size_t made = offered_out - layer.stream.avail_out;
        output.resize(before + made);
        room -= made;
        *source_at += used;
        if (code == Z_STREAM_END) {
            layer.ended = true;
            if (index == 0) {
                taken = input.size();
            }
        } else if (code != Z_OK && code != Z_BUF_ERROR) {
            return false;
        } else if (used == 0 && made == 0) {
            return true;
        }
    }
    return true;
}
