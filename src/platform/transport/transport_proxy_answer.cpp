#include "transport_proxy_answer.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "transport_limits.h"

void read_answer_after_interim(int socket, int timeout_ms, ResponseHeaders& headers) {
    using Clock = std::chrono::steady_clock;
    const auto answered = [&headers] {
        const ResponseHeaders::TunnelAnswer answer = headers.tunnel_answer();
        return answer != ResponseHeaders::TunnelAnswer::pending &&
               answer != ResponseHeaders::TunnelAnswer::interim;
    };
    // One time-out for the whole answer: a proxy that sends a byte now and then never
    // lets a wait for the next one run out.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string line;
    std::array<char, 4096> buffer{};
    // Bounded by bytes as well as lines: a line need never end.
    for (std::size_t taken = 0; !answered() && taken <= transport_limits::max_header_bytes;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return;
        }
        pollfd ready{socket, POLLIN, 0};
        const ssize_t got = poll(&ready, 1, static_cast<int>(left.count())) == 1
                                ? recv(socket, buffer.data(), buffer.size(), 0)
                                : 0;
        if (got <= 0) {
            return;
        }
        taken += static_cast<std::size_t>(got);
        for (const char byte : std::string_view(buffer.data(), static_cast<std::size_t>(got))) {
            line += byte;
            if (byte == '\n') {
                if (headers.take_line(line, true) == ResponseHeaders::Taken::refused ||
                    answered()) {
                    return;
                }
                line.clear();
            }
        }
    }
}
