// The native peer of a replacing write: `count` times, the bytes of `size` go to a new file in
// the target's folder, which is flushed and renamed over the target, as the program's file
// service does. Prints the milliseconds of each write, one a line.
//   write_peer <target> <count> <size>
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: write_peer <target> <count> <size>\n");
        return 2;
    }
    const char* target = argv[1];
    const int count = atoi(argv[2]);
    const size_t size = (size_t)atol(argv[3]);
    char* bytes = malloc(size ? size : 1);
    if (!bytes) {
        return 1;
    }
    memset(bytes, 'x', size);
    char temp[4096];
    for (int i = 0; i < count; ++i) {
        const double start = now_ms();
        snprintf(temp, sizeof temp, "%s.peer-%d-%d", target, (int)getpid(), i);
        const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            perror(temp);
            return 1;
        }
        size_t written = 0;
        while (written < size) {
            const ssize_t n = write(fd, bytes + written, size - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                perror("write");
                return 1;
            }
            written += (size_t)n;
        }
        if (fchmod(fd, 0644) != 0 || fsync(fd) != 0 || close(fd) != 0 ||
            rename(temp, target) != 0) {
            perror(target);
            return 1;
        }
        printf("%.3f\n", now_ms() - start);
    }
    free(bytes);
    return 0;
}
