#pragma once

#include <filesystem>
#include <optional>
#include <string>

/// A test certificate authority and a server certificate for the IP address 127.0.0.1
/// signed by it, made with openssl in a private temporary folder. While the object lives,
/// SSL_CERT_FILE names the authority, so HTTPS clients of the test process trust it and
/// nothing of the machine's trust store changes; when it goes, the folder is removed and
/// the variable restored. Make it before starting threads that read the environment.
class TestCertificates {
  public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    /// True when openssl made every file.
    [[nodiscard]] bool made() const { return made_; }
    [[nodiscard]] std::filesystem::path authority() const { return folder_ / "ca.pem"; }
    [[nodiscard]] std::filesystem::path server_certificate() const {
        return folder_ / "server.pem";
    }
    [[nodiscard]] std::filesystem::path server_key() const { return folder_ / "server.key"; }
    /// A self-signed certificate for 127.0.0.1 that the authority does not vouch for, and its
    /// key: a server that presents it fails verification.
    [[nodiscard]] std::filesystem::path untrusted_certificate() const {
        return folder_ / "untrusted.pem";
    }
    [[nodiscard]] std::filesystem::path untrusted_key() const { return folder_ / "untrusted.key"; }

  private:
    std::filesystem::path folder_;
    std::optional<std::string> saved_cert_file_;
    bool made_ = false;
};
