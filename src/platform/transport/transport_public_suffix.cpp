#include "transport_public_suffix.h"

#include <libpsl.h>

void PublicSuffixes::Free::operator()(psl_ctx_st* list) const {
    psl_free(list);
}

bool PublicSuffixes::contains(const std::string& domain) {
    if (!loaded_) {
        loaded_ = true;
        // The newer of the list built into the library and the one the system keeps up to
        // date; the built-in one alone when that cannot be read.
        latest_.reset(psl_latest(nullptr));
        list_ = latest_ ? latest_.get() : psl_builtin();
    }
    return list_ == nullptr || psl_is_public_suffix(list_, domain.c_str()) != 0;
}
