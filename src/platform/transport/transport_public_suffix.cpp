#include "transport_public_suffix.h"

#include <libpsl.h>

#include <string>

void PublicSuffixes::Free::operator()(psl_ctx_st* list) const {
    psl_free(list);
}

bool PublicSuffixes::contains(std::string_view domain) {
    if (!loaded_) {
        loaded_ = true;
        // The newer of the list built into the library and the one the system keeps up to
        // date; the built-in one alone when that cannot be read.
        latest_.reset(psl_latest(nullptr));
        list_ = latest_ ? latest_.get() : psl_builtin();
    }
    // The list knows names without the root's dot: asked as they stand, "co.uk." and
    // "co.uk.." would pass for names that someone holds.
    if (domain.ends_with('.')) {
        domain.remove_suffix(1);
    }
    if (domain.empty() || domain.ends_with('.')) {
        return true;
    }
    return list_ == nullptr || psl_is_public_suffix(list_, std::string(domain).c_str()) != 0;
}
