/*
 * Builds a throwaway set of certificates with the openssl command line, all in one mkdtemp folder
 * that every openssl run uses as its working directory. It makes a CA, then a server key and
 * request that the CA signs with the extensions in server.ext, then an unrelated self-signed pair.
 * The && chain stops at the first failed run, so made_ is true only when all four exit with 0. The
 * constructor points SSL_CERT_FILE at ca.pem; the destructor restores or unsets it and deletes the
 * folder.
 */
#include "test_certificates.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "process_spawn.h"

namespace {

bool run_openssl(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Relative names such as ca.key resolve inside the folder because the child runs there.
    const int pid = spawn_process(argv, folder.string(), -1, -1, -1, SpawnDetach::none);
    if (pid <= 0) {
        return false;
    }
    int status = 0;
    // A run counts only when waitpid reaps this child and it exited normally with code 0; a death
    // by signal fails.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// A fresh P-256 key and a self-signed certificate for it, valid two days.
std::vector<std::string> self_signed(const std::string& name, const std::string& subject,
                                     const std::string& extension) {
    return {"req",         "-x509",    "-newkey",
            "ec",          "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes",      "-days",    "2",
            "-subj",       subject,    "-keyout",
            name + ".key", "-out",     name + ".pem",
            "-addext",     extension};
}

}  // namespace

TestCertificates::TestCertificates() {
    if (const char* previous = std::getenv("SSL_CERT_FILE")) {
        saved_cert_file_ = previous;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "lr_certs_XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then names the created folder. On failure
    // folder_ stays empty, made_ stays false and SSL_CERT_FILE is left as it was.
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    folder_ = pattern;
    {
        std::ofstream extensions(folder_ / "server.ext");
        extensions << "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n";
    }
    made_ =
        run_openssl(
            self_signed("ca", "/CN=Live Recorder Test CA", "basicConstraints=critical,CA:TRUE"),
            folder_) &&
        run_openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr"},
                    folder_) &&
        run_openssl(
            {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem"},
            folder_) &&
        run_openssl(self_signed("untrusted", "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1"),
                    folder_);
    setenv("SSL_CERT_FILE", authority().c_str(), 1);
}

TestCertificates::~TestCertificates() {
    if (saved_cert_file_) {
        setenv("SSL_CERT_FILE", saved_cert_file_->c_str(), 1);
    } else {
        unsetenv("SSL_CERT_FILE");
    }
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
}
