#include "startup/sammelmelder_linux.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/epoll.h>

namespace ostra {

struct Sammelmelder::Stand {
    struct Mitglied {
        uint32_t nummer = 0;
        std::shared_ptr<std::function<void()>> ruf;
    };
    Deskriptor set;
    std::map<int, Mitglied> mitglieder; // by descriptor
    uint32_t letzte = 0;

    void entfernen(int fd, uint32_t nummer) {
        const auto it = mitglieder.find(fd);
        if (it == mitglieder.end() || it->second.nummer != nummer)
            return;
        ::epoll_ctl(set.fd(), EPOLL_CTL_DEL, fd, nullptr);
        mitglieder.erase(it);
    }
};

Sammelmelder::Anmeldung::Anmeldung(Anmeldung&& andere) noexcept
    : stand_(std::move(andere.stand_)), fd_(std::exchange(andere.fd_, -1)), nummer_(andere.nummer_) {}

Sammelmelder::Anmeldung& Sammelmelder::Anmeldung::operator=(Anmeldung&& andere) noexcept {
    if (this != &andere) {
        loesen();
        stand_ = std::move(andere.stand_);
        fd_ = std::exchange(andere.fd_, -1);
        nummer_ = andere.nummer_;
    }
    return *this;
}

bool Sammelmelder::Anmeldung::aktiv() const {
    const auto stand = stand_.lock();
    if (!stand || fd_ < 0)
        return false;
    const auto it = stand->mitglieder.find(fd_);
    return it != stand->mitglieder.end() && it->second.nummer == nummer_;
}

void Sammelmelder::Anmeldung::loesen() {
    if (const auto stand = stand_.lock(); stand && fd_ >= 0)
        stand->entfernen(fd_, nummer_);
    stand_.reset();
    fd_ = -1;
}

Sammelmelder::Sammelmelder() : stand_(std::make_shared<Stand>()) {}

Sammelmelder::~Sammelmelder() = default;

Sammelmelder::Anmeldung Sammelmelder::anmelden(int fd, std::function<void()> beiLesbar) {
    if (fd < 0 || QCoreApplication::instance() == nullptr)
        return {};
    if (!stand_->set) {
        stand_->set = Deskriptor(::epoll_create1(EPOLL_CLOEXEC));
        if (!stand_->set)
            return {};
        melder_ = std::make_unique<QSocketNotifier>(stand_->set.fd(), QSocketNotifier::Read);
        QObject::connect(melder_.get(), &QSocketNotifier::activated, [this] { aufgewacht(); });
    }
    const uint32_t nummer = ++stand_->letzte;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = (uint64_t{nummer} << 32) | static_cast<uint32_t>(fd);
    // The kernel knows what is in the set: a descriptor closed before its Anmeldung went has
    // left it, and its number may come back as another's.
    if (::epoll_ctl(stand_->set.fd(), EPOLL_CTL_ADD, fd, &e) != 0)
        return {};
    stand_->mitglieder[fd] =
        Stand::Mitglied{nummer, std::make_shared<std::function<void()>>(std::move(beiLesbar))};
    return Anmeldung(stand_, fd, nummer);
}

void Sammelmelder::aufgewacht() {
    epoll_event ereignisse[8];
    const int n = ohneUnterbrechung([&] { return ::epoll_wait(stand_->set.fd(), ereignisse, 8, 0); });
    // A call may let members go, its own included, and take new ones: each is looked up
    // anew, by descriptor and number, so a descriptor let go and taken again calls only for
    // what it says from then on. What did not fit comes at the next wake-up.
    const std::weak_ptr<Stand> stand = stand_;
    for (int i = 0; i < n; ++i) {
        const auto lebt = stand.lock();
        if (!lebt)
            return;
        const int fd = static_cast<int>(ereignisse[i].data.u64 & 0xffffffffu);
        const auto nummer = static_cast<uint32_t>(ereignisse[i].data.u64 >> 32);
        const auto it = lebt->mitglieder.find(fd);
        if (it == lebt->mitglieder.end() || it->second.nummer != nummer)
            continue;
        const auto ruf = it->second.ruf; // kept while it runs, whatever it lets go
        if (*ruf)
            (*ruf)();
    }
}

} // namespace ostra
