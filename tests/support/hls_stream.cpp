#include "hls_stream.h"

#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "process_spawn.h"

// State shared between the server thread's handlers and the test thread. Every flag is read and
// written under mutex, and thawed wakes both waits: the freeze and the pause between dripped
// bytes.
struct LiveHlsStream::Server {
    httplib::Server http;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable thawed;
    bool frozen = false;
    bool dripping = false;
    bool stopping = false;

    void set_dripping() {
        const std::lock_guard lock(mutex);
        dripping = true;
    }
    /// Waits `pause` unless the server stops first; false once it stops.
    bool pause_unless_stopping(std::chrono::milliseconds pause) {
        std::unique_lock lock(mutex);
        // wait_for returns true once stopping is set, so the result is false after stop and true
        // after a full pause.
        return !thawed.wait_for(lock, pause, [this] { return stopping; });
    }
    void stop() {
        {
            const std::lock_guard lock(mutex);
            // Clearing frozen as well releases any request held by a freeze, so http.stop and the
            // join in the destructor are not left waiting on it.
            frozen = false;
            stopping = true;
        }
        thawed.notify_all();
    }

    void set_frozen(bool value) {
        {
            const std::lock_guard lock(mutex);
            frozen = value;
        }
        thawed.notify_all();
    }
};

// The directory name carries the process id so parallel test processes do not share files;
// anything left under the same name is removed first.
LiveHlsStream::LiveHlsStream()
    : directory_(std::filesystem::temp_directory_path() / ("lr_hls_" + std::to_string(getpid()))),
      server_(std::make_unique<Server>()) {
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    // -re paces the synthetic video and tone at real time, and -g 25 at rate 25 gives a keyframe
    // every second, so each one-second segment can start on one.
    generator_pid_ =
        spawn_process({"ffmpeg",
                       "-hide_banner",
                       "-loglevel",
                       "error",
                       "-nostdin",
                       "-re",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc=size=320x240:rate=25",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:sample_rate=44100",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-tune",
                       "zerolatency",
                       "-g",
                       "25",
                       "-pix_fmt",
                       "yuv420p",
                       "-c:a",
                       "aac",
                       "-b:a",
                       "64k",
                       "-f",
                       "hls",
                       "-hls_time",
                       "1",
                       "-hls_list_size",
                       "10",
                       "-hls_flags",
                       "delete_segments",
                       "-hls_segment_filename",
                       (directory_ / "seg%05d.ts").string(),
                       (directory_ / "live.m3u8").string()},
                      {}, inherit_stream, inherit_stream, inherit_stream, SpawnDetach::none);
    server_->http.set_mount_point("/", directory_.string());
    server_->http.set_pre_routing_handler([server = server_.get()](const auto&, auto& response) {
        std::unique_lock lock(server->mutex);
        // Every request blocks here while frozen; stop clears frozen, so the wait ends on
        // shutdown.
        server->thawed.wait(lock, [server] { return !server->frozen; });
        if (!server->dripping) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // A reply that never ends and never quite stops: a byte a second.
        constexpr std::size_t endless = std::size_t{1} << 30;
        // The declared size is 1 GiB, but each call of the provider sends one byte after a
        // one-second pause, so the reply runs until the server stops or a write fails.
        response.set_content_provider(
            endless, "application/octet-stream",
            [server](std::size_t, std::size_t, httplib::DataSink& sink) {
                return server->pause_unless_stopping(std::chrono::seconds(1)) && sink.write("#", 1);
            });
        return httplib::Server::HandlerResponse::Handled;
    });
    // The port is bound before the thread starts, so url() is valid as soon as the constructor
    // returns.
    server_->port = server_->http.bind_to_any_port("127.0.0.1");
    server_->thread = std::thread([this] { server_->http.listen_after_bind(); });
}

LiveHlsStream::~LiveHlsStream() {
    // The flags go first so that frozen and dripping handlers return; then httplib stops and the
    // thread can be joined.
    server_->stop();
    server_->http.stop();
    if (server_->thread.joinable()) {
        server_->thread.join();
    }
    if (generator_pid_ > 0) {
        kill(generator_pid_, SIGKILL);
        // SIGKILL also ends a child stopped by stall_playlist, and waitpid reaps it.
        waitpid(generator_pid_, nullptr, 0);
    }
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
}

// Polls the playlist every 50 ms for up to 400 tries, about 20 seconds, counting #EXTINF entries;
// a file not yet written reads as empty and counts zero.
bool LiveHlsStream::wait_until_live(int segments) const {
    for (int i = 0; i < 400; ++i) {
        std::ifstream playlist(directory_ / "live.m3u8");
        const std::string content{std::istreambuf_iterator<char>(playlist),
                                  std::istreambuf_iterator<char>()};
        int listed = 0;
        for (std::size_t at = content.find("#EXTINF"); at != std::string::npos;
             at = content.find("#EXTINF", at + 1)) {
            ++listed;
        }
        if (listed >= segments) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string LiveHlsStream::url() const {
    return url_of("live.m3u8");
}

std::string LiveHlsStream::url_of(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(server_->port) + "/" + name;
}

void LiveHlsStream::freeze_server() {
    server_->set_frozen(true);
}

void LiveHlsStream::drip_server() {
    server_->set_dripping();
}

void LiveHlsStream::thaw_server() {
    server_->set_frozen(false);
}

// SIGSTOP halts ffmpeg so the playlist stops changing while the server keeps serving it; nothing
// here resumes it.
void LiveHlsStream::stall_playlist() const {
    if (generator_pid_ > 0) {
        kill(generator_pid_, SIGSTOP);
    }
}

MediaInfo probe_media(const std::string& path) {
    MediaInfo info;
    // The path goes in single quotes for the shell, and each quote inside becomes '\'', so spaces
    // and other shell characters reach ffprobe unchanged.
    std::string quoted = "'";
    for (const char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    const std::string command =
        "ffprobe -v error -show_entries format=duration:stream=codec_type "
        "-of default=noprint_wrappers=1 " +
        quoted + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return info;
    }
    std::string output;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        output += buffer.data();
    }
    // readable is ffprobe's exit status; the stream and duration fields are read from its
    // key=value lines even when it failed.
    info.readable = pclose(pipe) == 0;
    info.has_video = output.find("codec_type=video") != std::string::npos;
    info.has_audio = output.find("codec_type=audio") != std::string::npos;
    const std::size_t at = output.find("duration=");
    if (at != std::string::npos) {
        // 9 is the length of duration=, so atof starts at the number.
        info.duration = std::atof(output.c_str() + at + 9);
    }
    return info;
}
