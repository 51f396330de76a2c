#include "transport_hop_options.h"

#include <cstdlib>

#include "transport_limits.h"

namespace {

/// Makes `list_lines` a list for `option`, held in `held`. False when it cannot be made.
bool set_header_list(CURL* easy, CURLoption option,
                     std::unique_ptr<curl_slist, HopHeaderLists::Deleter>& held,
                     const std::vector<std::string>& list_lines) {
    curl_slist* list = nullptr;
    for (const auto& line : list_lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) {
            curl_slist_free_all(list);
            return false;
        }
        list = grown;
    }
    held.reset(list);
    curl_easy_setopt(easy, option, list);
    return true;
}

}  // namespace

bool set_hop_options(CURL* e, const RequestSettings& settings, const HopTarget& hop,
                     const std::string& first_origin, const std::vector<std::string>& cookies,
                     const std::string& proxy, int timeout_ms, HopHeaderLists& lists) {
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed hop by hop by the request, never by the library.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Transfer codings are undone as the body is read, never all at once by the library.
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // An empty proxy switches off the proxies that the environment names.
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    // The server's header lines and the proxy's are two lists, never mixed.
    curl_easy_setopt(e, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    if (!proxy.empty()) {
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
        if (settings.proxy_credentials) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, settings.proxy_user.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, settings.proxy_password.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        }
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
    // The rate floor is the transfer's own (HopTransfer), over windows as long as the
    // time-out: the library's speed check averages over a few seconds, which a burst resets.
    // Larger reads than the library's 16 KB: a large body then takes far fewer rounds
    // of delivery and reading.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(transport_limits::piece_bytes));
    // The library's own build names its trust store; the standard OpenSSL variables
    // point elsewhere (and are how tests trust their own authority).
    if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
        curl_easy_setopt(e, CURLOPT_CAINFO, file);
    }
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
        curl_easy_setopt(e, CURLOPT_CAPATH, dir);
    }
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

    const bool to_first_origin = hop.origin == first_origin;
    if (settings.server_credentials && to_first_origin) {
        curl_easy_setopt(e, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, settings.password.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    }

    const std::string& verb = settings.verb;
    const bool with_body = settings.send_body && !settings.body.empty();
    if (verb == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (with_body || (settings.send_body && (verb == "POST" || verb == "PUT"))) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(settings.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, settings.body.str().data());
    }
    // A body makes the library say POST, so any other verb is named outright.
    if (verb != "POST" && verb != "HEAD" && (verb != "GET" || with_body)) {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }

    return set_header_list(e, CURLOPT_HTTPHEADER, lists.server,
                           settings.lines.for_hop(cookies, to_first_origin, !proxy.empty())) &&
           set_header_list(e, CURLOPT_PROXYHEADER, lists.proxy, settings.lines.for_proxy());
}
