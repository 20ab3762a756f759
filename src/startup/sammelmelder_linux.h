// Descriptors the event loop learns of through one epoll set.
//
// At each of its wake-ups, the idle second's tick among them, the event loop asks every
// descriptor it waits on. The module's own that wait for a long time (the device watch's, the
// signal pipe, the single-start socket) sit in one epoll set, and only that one is handed to
// the loop.
//
// A member is asked level-triggered: one that stays readable and is not read empty calls
// again at once, so a member that wants to hear once leaves the set in its call. A member is
// in the set while its Anmeldung lives; the set may go before it, and then it calls nothing.
// Its descriptor is its owner's, to be closed after the Anmeldung has gone.
#pragma once

#include "foundation/posix.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace ostra {

class Sammelmelder {
    struct Stand;

public:
    class Anmeldung {
    public:
        Anmeldung() = default;
        ~Anmeldung() { loesen(); }
        Anmeldung(Anmeldung&& andere) noexcept;
        Anmeldung& operator=(Anmeldung&& andere) noexcept;
        Anmeldung(const Anmeldung&) = delete;
        Anmeldung& operator=(const Anmeldung&) = delete;

        // In the set (its descriptor is asked).
        bool aktiv() const;
        explicit operator bool() const { return aktiv(); }
        // Out of the set, at once: it calls nothing more, also not from the wake-up now running.
        void loesen();

    private:
        friend class Sammelmelder;
        Anmeldung(std::weak_ptr<Stand> stand, int fd, uint32_t nummer)
            : stand_(std::move(stand)), fd_(fd), nummer_(nummer) {}
        std::weak_ptr<Stand> stand_;
        int fd_ = -1;
        uint32_t nummer_ = 0;
    };

    Sammelmelder();
    ~Sammelmelder();
    Sammelmelder(const Sammelmelder&) = delete;
    Sammelmelder& operator=(const Sammelmelder&) = delete;

    // `fd` readable calls `beiLesbar` from the event loop, and again while it stays readable.
    // An empty Anmeldung where the set cannot take it (no application object, no epoll set,
    // a descriptor that is none, one that is in the set already). A descriptor that was
    // closed while in the set, and its number given anew, is taken: the old Anmeldung is out.
    Anmeldung anmelden(int fd, std::function<void()> beiLesbar);

private:
    void aufgewacht();

    std::shared_ptr<Stand> stand_;
    std::unique_ptr<QSocketNotifier> melder_;
};

} // namespace ostra
