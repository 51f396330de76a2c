#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "transport_public_suffix.h"

/// Where a request of a redirect chain goes, as the cookie rules see it.
struct CookieTarget {
    bool secure = false;  ///< https
    std::string host;     ///< lower case, without brackets or port
    std::string path;     ///< the URL's path, "/" when it has none
};

/// The cookies that the responses of one redirect chain set, carried to the chain's later
/// requests by the usual cookie rules: a cookie goes back only to the host (or, with a
/// Domain attribute, the domain) that set it, below its path, and a Secure cookie only over
/// https; an expired cookie deletes the one it names. A Domain outside ASCII is taken in
/// its ASCII form, as hosts are. A Domain that is a public suffix is refused, unless it is
/// the setting host itself, which then keeps the cookie to itself. Nothing outlives the
/// chain.
class HopCookies {
  public:
    /// Keeps the cookies that the "Set-Cookie" lines of `header_block` (lines separated by
    /// CR LF) set, answering a request to `from`. A cookie with no name, with a control
    /// character, with a Domain that has no ASCII form, that `from` is not in or that is a
    /// public suffix other than `from` itself, or marked Secure by an http response is
    /// ignored.
    void take(std::string_view header_block, const CookieTarget& from);
    /// The "name=value" items to send to `target`: longest path first, then oldest first.
    [[nodiscard]] std::vector<std::string> items_for(const CookieTarget& target) const;

  private:
    /// What a later cookie must repeat to replace or delete one.
    struct Key {
        std::string name;
        std::string domain;
        std::string path;
        bool operator<(const Key& other) const {
            return std::tie(name, domain, path) < std::tie(other.name, other.domain, other.path);
        }
    };
    struct Cookie {
        std::string value;
        bool host_only = true;
        bool secure = false;
        std::uint64_t created = 0;  ///< order of creation; a replacement keeps the original's
    };
    void take_line(std::string_view line, const CookieTarget& from);

    std::map<Key, Cookie> cookies_;
    std::uint64_t next_created_ = 0;
    PublicSuffixes suffixes_;  ///< read only once a cookie names a Domain
};
