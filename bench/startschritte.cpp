// Where the start goes before the ACK: the module's own start (ostra::Programm, which is
// main()), each step stamped on the monotonic clock from the entry of main() on, in a fresh
// process with the real services. bench/alle.py starts it under Xvfb beside the companion, as
// it starts the module, and adds the time from the process start to main() (loading the
// libraries) from outside.
//
// The steps are the module's, in its order, up to the open of the port (which sends the ACK
// in ETX mode); the program then signs the link off and ends.
//
// Prints one line per step, "name value unit", for bench/alle.py.
#include "programm/programm.h"

#include <chrono>
#include <cstdio>

namespace {

using Uhr = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv) {
    const auto anfang = Uhr::now();
    auto letzter = anfang;
    const int status = ostra::Programm(
        argc, argv,
        [&letzter](const char* name) {
            const auto jetzt = Uhr::now();
            std::printf("schritt_%s %.3f ms\n", name,
                        std::chrono::duration<double, std::milli>(jetzt - letzter).count());
            letzter = jetzt;
            if (std::string_view(name) == "schnittstelle")
                std::fflush(stdout);
        },
        true);
    std::printf("schritt_summe %.3f ms\n",
                std::chrono::duration<double, std::milli>(letzter - anfang).count());
    return status;
}
