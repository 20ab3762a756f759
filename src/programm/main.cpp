// ostra-empfang: the reception module. Holds the serial link to the telephone system
// until a person confirms the exit or the system ends it.
//
// The program is put together and started at the top of the house (programm/programm.h),
// where the benchmarks start it too.
#include "programm/programm.h"

int main(int argc, char** argv) {
    return ostra::Programm(argc, argv);
}
