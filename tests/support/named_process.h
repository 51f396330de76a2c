#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// A program copied under a file name of its own into a fresh temporary folder and run
/// there, so that tests can find it by name. Killed (SIGKILL) and reaped when the object
/// goes, unless reaped before.
class NamedProcess {
  public:
    /// Runs a copy of `program` named `name` with `arguments`, and `environment` entries
    /// ("NAME=value") added to the test's own.
    NamedProcess(const std::filesystem::path& program, const std::string& name,
                 const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {});
    /// A copy of /bin/sleep that sleeps a minute.
    explicit NamedProcess(const std::string& name) : NamedProcess("/bin/sleep", name, {"60"}) {}
    ~NamedProcess();
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    /// The process id; 0 when it could not start.
    [[nodiscard]] std::uint32_t id() const { return static_cast<std::uint32_t>(pid_); }
    /// True while it runs (neither ended nor reaped).
    [[nodiscard]] bool running() const;
    /// Waits for its end. Its exit code, or 128 plus the number of the signal that ended it.
    int reap();

  private:
    std::filesystem::path folder_;
    pid_t pid_ = 0;
};
