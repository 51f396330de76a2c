#pragma once

#include <fcntl.h>
#include <unistd.h>

/// A descriptor open in the test process without close-on-exec, at a number of its own
/// (200 or above), as a program inherits them from the shell that launched it. Closed when
/// the object goes.
class InheritableDescriptor {
  public:
    InheritableDescriptor() {
        const int opened = open("/dev/null", O_RDONLY);
        descriptor_ = fcntl(opened, F_DUPFD, 200);
        close(opened);
    }
    ~InheritableDescriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    InheritableDescriptor(const InheritableDescriptor&) = delete;
    InheritableDescriptor& operator=(const InheritableDescriptor&) = delete;

    /// True when the descriptor is open and a child would inherit it.
    [[nodiscard]] bool is_inheritable() const {
        return descriptor_ >= 0 && (fcntl(descriptor_, F_GETFD) & FD_CLOEXEC) == 0;
    }

  private:
    int descriptor_ = -1;
};
