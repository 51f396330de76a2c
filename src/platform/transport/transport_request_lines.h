#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The caller's header lines of a request, and the lines that each hop of its redirect chain
/// hands to the library, for the server and for the proxy: the caller's own, one Cookie line,
/// and empty lines that keep the library's own headers out.
class RequestLines {
  public:
    /// Adds the lines of `header_text` (separated by CR LF; empty lines are skipped). False,
    /// and nothing added, when a line cannot be sent as it stands: no colon, a name that is
    /// not a header token, or a lone CR or LF.
    bool add(std::string_view header_text);
    /// Drops the lines that frame a body (Content-Length, Transfer-Encoding): after a
    /// redirect that drops the body they would announce bytes that never come.
    void drop_body_framing();
    /// The lines of one hop for its server. `carried` are the chain's cookies for it
    /// ("name=value"); the caller's Cookie and Authorization lines go only to the first
    /// origin (`to_first_origin`), and so does a Proxy-Authorization line when there is no
    /// proxy (`proxied` false): through a proxy it is the proxy's alone. Chain cookies and
    /// the caller's go in one Cookie line, the chain's first, then the caller's items whose
    /// names the chain did not set anew.
    [[nodiscard]] std::vector<std::string> for_hop(const std::vector<std::string>& carried,
                                                   bool to_first_origin, bool proxied) const;
    /// The lines for the proxy: the caller's Proxy-Authorization. The library sends them in
    /// each request for a tunnel and in each plain request through the proxy, never inside a
    /// tunnel.
    [[nodiscard]] std::vector<std::string> for_proxy() const;

  private:
    struct Line {
        std::string wire;  // what the library is given ("Name;" for an empty value)
        std::string name;  // lower case
        std::string value;
    };
    [[nodiscard]] std::string cookie_line(const std::vector<std::string>& carried,
                                          bool with_callers) const;
    [[nodiscard]] bool has(std::string_view name) const;

    std::vector<Line> lines_;
};
