#include "file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "codepage.h"

std::uint32_t file_attributes(const Text& path) {
    if (path.empty()) {
        return invalid_file_attributes;
    }
    struct stat info {};
    if (stat(gbk_to_utf8(path).c_str(), &info) != 0) {
        return invalid_file_attributes;
    }
    return S_ISDIR(info.st_mode) ? file_attribute_directory : file_attribute_normal;
}

bool write_file(const Text& path, const Bytes& data) {
    if (path.empty()) {
        return false;
    }
    const int descriptor =
        ::open(gbk_to_utf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return false;
    }
    const std::string& bytes = data.str();
    std::size_t written = 0;
    bool ok = true;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    return ::close(descriptor) == 0 && ok;
}
