// Runs a program and reports its peak memory: "peak-kib N" on stderr after the program's own
// output, and its exit status as this one's. The hostile-input tests start it, small and fresh,
// so that the program's peak is its own: Linux counts toward a child's peak the memory of the
// process it was forked from.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2)
        return 120;
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(121);
    }
    int status = 0;
    rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 122;
    fprintf(stderr, "peak-kib %ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
