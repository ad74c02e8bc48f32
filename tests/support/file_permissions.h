// Root reads and writes through a file's permissions by two capabilities. A forked child that drops
// them stays root, so it still reaches the test's private temporary folder, and meets a read-only
// folder or an unreadable file as any other user does.
#pragma once

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace lvtest {

// False where the capabilities cannot be read or set.
inline bool dropFilePermissionOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (syscall(SYS_capget, &header, caps) != 0) return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        caps[cap / 32].effective &= ~(1u << (cap % 32));
        caps[cap / 32].permitted &= ~(1u << (cap % 32));
        caps[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    return syscall(SYS_capset, &header, caps) == 0;
}

// In a forked child: a full disk (a file size limit of 0; normal gets the limit to put back) or a
// folder it cannot write (root's overrides dropped, else the nobody user). False where neither holds.
inline bool cannotWrite(bool fullDisk, rlimit& normal) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &normal);
    if (fullDisk) {
        rlimit full = normal;
        full.rlim_cur = 0;
        return setrlimit(RLIMIT_FSIZE, &full) == 0;
    }
    return getuid() != 0 || dropFilePermissionOverrides() || (setgid(65534) == 0 && setuid(65534) == 0);
}

} // namespace lvtest
