// A second user for the tests that plant another member's links: a user id without an
// account, and a piece of work run as that user in a child process. Both need root.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace ostra::test {

// A user id without an account, different for each n (and for each `basis`).
inline uid_t fremdeKennung(int n, uid_t basis = 47110) {
    for (uid_t u = basis + static_cast<uid_t>(n) * 100;; ++u)
        if (::getpwuid(u) == nullptr)
            return u;
}

// Runs `arbeit` in a child process as user `uid` (group `uid` too) and tells whether it
// returned true. `arbeit` may use gtest's EXPECT: its failures come back as a false.
inline bool alsBenutzer(uid_t uid, const std::function<bool()>& arbeit) {
    const pid_t kind = ::fork();
    if (kind == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const bool gut = arbeit() && !::testing::Test::HasFailure();
        ::_exit(gut ? 0 : 1);
    }
    int status = 0;
    ::waitpid(kind, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ostra::test
