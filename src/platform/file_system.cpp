/*
 * Carries out file operations with POSIX calls, converting each GBK path to UTF-8 first.
 * file_attributes reduces stat to a directory or normal bit. write_file writes into a uniquely
 * named file beside the target and then renames it over the target. DirectoryLock polls a
 * non-blocking flock on a directory every 20 ms until a deadline and holds it until its descriptor
 * closes.
 */
#include "file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>

#include "codepage.h"

std::uint32_t file_attributes(const Text& path) {
    if (path.empty()) {
        return invalid_file_attributes;
    }
    struct stat info {};
    // stat follows symbolic links, so a link to a directory reports file_attribute_directory.
    if (stat(gbk_to_utf8(path).c_str(), &info) != 0) {
        return invalid_file_attributes;
    }
    return S_ISDIR(info.st_mode) ? file_attribute_directory : file_attribute_normal;
}

namespace {

bool write_all(int descriptor, const std::string& bytes) {
    std::size_t written = 0;
    bool ok = true;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        // A write interrupted by a signal is tried again; a short write goes on from the byte
        // where it stopped.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A count of 0 counts as failure, so the loop cannot spin without making progress.
        if (count <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    return ok;
}

/// A name beside `target` that no other writer uses now.
std::string temporary_name_beside(const std::string& target) {
    // The process id, a hash of the thread id and the clock tick together keep two writers from
    // choosing the same name.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return target + ".~" + std::to_string(::getpid()) + "." +
           std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + "." +
           std::to_string(now);
}

}  // namespace

bool write_file(const Text& path, const Bytes& data) {
    if (path.empty()) {
        return false;
    }
    // The content goes into a file of its own first and then takes the name in one step:
    // a write that fails (a full disk) leaves what the name held before, never a part.
    const std::string target = gbk_to_utf8(path);
    const std::string temporary = temporary_name_beside(target);
    // O_EXCL makes open fail rather than reuse a file that already has this name.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return false;
    }
    const bool written = write_all(descriptor, data.str());
    const bool closed = ::close(descriptor) == 0;
    // The temporary file lies in the target's directory, so rename replaces the target in one
    // step; on any failure the temporary file is removed.
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

DirectoryLock::DirectoryLock(const Text& directory, std::chrono::milliseconds limit) {
    descriptor_ = ::open(gbk_to_utf8(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // LOCK_NB returns at once when another process holds the lock, so the wait can stop at the
        // deadline.
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        // Any other error, or a passed deadline, leaves the descriptor open without the lock; with
        // a 1000 ms limit there are about 50 tries.
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DirectoryLock::~DirectoryLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);  // and with it the lock
    }
}
