/*
 * Starts tinyproxy for a test. The constructor takes a free loopback port, writes a config into a
 * fresh temporary folder, spawns tinyproxy on it and polls the port. running_ becomes true only if
 * a connection succeeds within 200 tries 50 ms apart, about 10 s. The destructor ends the child,
 * going from SIGTERM to SIGKILL, and then deletes the folder.
 */
#include "local_proxy.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "process_spawn.h"
#include "socket_helpers.h"

namespace {

bool accepts_connections(int port) {
    return connect_loopback(port).is_open();
}

}  // namespace

int unused_port() {
    // Opens a loopback listener only to learn a port the kernel picked; that temporary listener is
    // gone once this statement ends.
    return local_port(listen_loopback().get());
}

LocalProxy::LocalProxy(const std::string& user, const std::string& password)
    : port_(unused_port()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lr_proxy_XXXXXX").string();
    // If mkdtemp fails, the constructor returns with folder_ empty and pid_ 0, so running() stays
    // false and the destructor does nothing.
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    folder_ = pattern;
    {
        std::ofstream config(folder_ / "tinyproxy.conf");
        config << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 64\n"
               << "LogLevel Critical\nDisableViaHeader Yes\n";
        // An empty user leaves out BasicAuth, so the proxy asks for no credentials.
        if (!user.empty()) {
            config << "BasicAuth " << user << " " << password << "\n";
        }
    }
    pid_ = spawn_process({"tinyproxy", "-d", "-c", (folder_ / "tinyproxy.conf").string()},
                         folder_.string(), -1, -1, -1, SpawnDetach::none);
    for (int i = 0; pid_ > 0 && i < 200 && !running_; ++i) {
        running_ = accepts_connections(port_);
        if (!running_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

LocalProxy::~LocalProxy() {
    if (pid_ > 0) {
        // tinyproxy can miss a SIGTERM that arrives while its workers are busy; a test proxy
        // holds nothing worth a graceful end, so it is killed after a grace period.
        kill(pid_, SIGTERM);
        // Waits up to 100 × 50 ms, about 5 s. A waitpid that returns the pid has reaped the child
        // and ends the loop.
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // If the loop already reaped the child, this call returns -1, not 0, so no SIGKILL
        // follows; 0 means the child still runs, and the blocking waitpid below reaps it.
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (!folder_.empty()) {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(folder_, error);
    }
}
