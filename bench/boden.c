/* The floor for start to ACK: a process that opens <its directory>/dosdevices/com1 and
 * writes the one byte, then waits to be ended. */
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>
int main(void) {
    char pfad[PATH_MAX + 32];
    ssize_t n = readlink("/proc/self/exe", pfad, PATH_MAX);
    if (n <= 0)
        return 1;
    pfad[n] = 0;
    strcpy(strrchr(pfad, '/'), "/dosdevices/com1");
    int fd = open(pfad, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || write(fd, "\006", 1) != 1)
        return 1;
    pause();
    return 0;
}
