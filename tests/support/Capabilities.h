#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace kavel::test {

// For as long as it lives, the calling thread works without the capabilities that let root
// write into any folder and change any file (a process run by root would otherwise pass every
// permission check), so a read-only folder refuses this thread as it refuses a user. The
// capabilities are raised again at the end. Capabilities belong to the thread, not the process:
// other threads are unaffected. Nothing to do for a user who never had them.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        if (geteuid() != 0)
            return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            throw std::runtime_error("capget failed");
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        if (syscall(SYS_capset, &header_, lowered) != 0)
            throw std::runtime_error("capset failed");
        lowered_ = true;
    }
    ~WithoutPermissionOverride() {
        if (lowered_)
            syscall(SYS_capset, &header_, saved_);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

}  // namespace kavel::test
