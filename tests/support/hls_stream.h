#pragma once

#include <filesystem>
#include <memory>
#include <string>

/// A live HLS stream on 127.0.0.1: ffmpeg makes a test pattern with a tone in real time,
/// in 1 s segments, and a local HTTP server serves the playlist and segments. Stops
/// both and removes its files when destroyed.
class LiveHlsStream {
  public:
    LiveHlsStream();
    ~LiveHlsStream();
    LiveHlsStream(const LiveHlsStream&) = delete;
    LiveHlsStream& operator=(const LiveHlsStream&) = delete;

    /// Waits until the playlist lists `segments` segments; false after 20 s.
    [[nodiscard]] bool wait_until_live(int segments = 3) const;
    /// The playlist's address.
    [[nodiscard]] std::string url() const;
    /// The address of a file that the server serves from directory().
    [[nodiscard]] std::string url_of(const std::string& name) const;
    [[nodiscard]] const std::filesystem::path& directory() const { return directory_; }

    /// The server goes on taking connections but answers no request until thaw_server(),
    /// as a server process stopped dead does.
    void freeze_server();
    void thaw_server();
    /// From now on every request gets an answer that never ends: a byte a second, so that a
    /// reader's time-out for a silent peer never comes.
    void drip_server();
    /// The playlist stops growing: its maker is stopped for good.
    void stall_playlist() const;

  private:
    struct Server;
    std::filesystem::path directory_;
    int generator_pid_ = 0;
    std::unique_ptr<Server> server_;
};

/// What ffprobe reads of a media file.
struct MediaInfo {
    bool readable = false;
    bool has_video = false;
    bool has_audio = false;
    double duration = 0;
};
MediaInfo probe_media(const std::string& path);
