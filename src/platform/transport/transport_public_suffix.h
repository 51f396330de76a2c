#pragma once

#include <memory>
#include <string_view>

struct psl_ctx_st;

/// The public suffix list: the names under which anyone may register a name of their own
/// ("com", "co.uk", "github.io"), read on the first question so that a caller that never
/// asks does not pay for it.
class PublicSuffixes {
  public:
    /// Whether `domain` (lower case, in its ASCII form, without a leading dot) is a public
    /// suffix. One trailing dot is no part of the question: "co.uk." is "co.uk" written as a
    /// full name. A single label is always one, listed or not, and so is a name with an empty
    /// label left at its end ("co.uk.."). True for every name when no list can be had, so
    /// that a cookie is never given a domain on a guess.
    [[nodiscard]] bool contains(std::string_view domain);

  private:
    struct Free {
        void operator()(psl_ctx_st* list) const;
    };

    bool loaded_ = false;
    std::unique_ptr<psl_ctx_st, Free> latest_;
    const psl_ctx_st* list_ = nullptr;  ///< `latest_`, or the library's own, or none
};
