// The filter lists' load on its own, in a fresh process: DatenInOut's reading of twenty
// files into the list, with the real file service, timed on the monotonic clock, with the
// page faults it took (getrusage) and the resident memory it added (VmRSS, /proc/self/statm).
// bench/alle.py runs it beside `wc -l` over the same files, in turn, in fresh processes.
//
//   bench_filterlisten KUNDENPFAD      (the folder that holds firmen/filter01.dat ...)
//
// Prints one line per figure, "name value unit", for bench/alle.py.
#include "diagnostics/filterliste.h"
#include "foundation/dateisystem_posix.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

long Resident() {
    std::ifstream statm("/proc/self/statm");
    long seiten = 0, resident = 0;
    statm >> seiten >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

long Fehlseiten() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_minflt + r.ru_majflt;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_filterlisten KUNDENPFAD\n");
        return 2;
    }
    ostra::PosixDateisystem dateien;
    ostra::FilterListe liste;
    // The folder as the system names it: the argument's bytes.
    ostra::Pfad pfad(argv[1]);
    if (!pfad.bytes().endsWith('/'))
        pfad = pfad + "/";
    const long rssVorher = Resident();
    const long seitenVorher = Fehlseiten();
    const auto anfang = std::chrono::steady_clock::now();
    ostra::FilterDateienLaden(dateien, pfad, liste);
    const auto ende = std::chrono::steady_clock::now();
    std::printf("filter_ms %.3f ms\n", std::chrono::duration<double, std::milli>(ende - anfang).count());
    std::printf("filter_eintraege %d\n", liste.rowCount());
    std::printf("filter_fehlseiten %ld\n", Fehlseiten() - seitenVorher);
    std::printf("filter_rss %ld B\n", Resident() - rssVorher);
    return 0;
}
