// Runs one command and writes how it went: bench_launch REPORT COMMAND [ARG...]
// REPORT gets "exit=<code>", "seconds=<wall time>" and "rss_kb=<peak RSS>"
// lines. The peak RSS a process reports includes the memory of whoever
// started it, up to its exec; started from this small program instead of the
// benchmark, a measured command is charged about a megabyte, not the
// benchmark's own tens of megabytes. Plain C++ without Qt to stay that small.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_launch REPORT COMMAND [ARG...]\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    pid_t waited;
    do {
        waited = wait4(pid, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const int code = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    FILE* report = std::fopen(argv[1], "w");
    if (!report)
        return 2;
    std::fprintf(report, "exit=%d\nseconds=%.6f\nrss_kb=%ld\n", code, seconds, usage.ru_maxrss);
    if (std::fclose(report) != 0)
        return 2;
    return code < 0 ? 2 : code;
}
