/*
 * Runs a command line as a child process with its stdout and stderr on two pipes, and collects
 * both streams until each closes or 60 seconds pass. Before exec the child may send stdout
 * somewhere that refuses writes, sets HOME and WINEPREFIX, drops root, restores default SIGXFSZ
 * and SIGPIPE, and sets a file-size limit. The parent then polls, kills on timeout, reaps the
 * child and turns its status into one exit code.
 */
#include "cli_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "test_support.h"

namespace {

// Long enough for a walk of many prefixes; a run that outlives it has hung.
constexpr auto kRunTimeout = std::chrono::seconds(60);

// In the child, before exec: stdout away from the test's pipe, where the run asks.
bool redirectStdout(StdoutTo to) {
    // fd 1 already points at the test's pipe here, so Test keeps it as it is.
    switch (to) {
    case StdoutTo::Test:
        return true;
    case StdoutTo::FullDevice: {
        const int full = open("/dev/full", O_WRONLY);
        return full >= 0 && dup2(full, 1) == 1 && close(full) == 0;
    }
    case StdoutTo::Nothing:
        return close(1) == 0;
    // After dup2, fd 1 is the pipe's only write end and no read end stays open, so each write to
    // stdout gets SIGPIPE or EPIPE.
    case StdoutTo::GonePipe: {
        int gone[2];
        if (pipe(gone) != 0 || dup2(gone[1], 1) != 1)
            return false;
        return close(gone[0]) == 0 && close(gone[1]) == 0;
    }
    }
    return false;
}

} // namespace

std::string locateField(const std::string& text) {
    std::string field;
    for (char c : text)
        field += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    return field;
}

CliRun runCli(const std::vector<std::string>& args, Limits limits,
              const CliEnvironment& environment) {
    std::vector<std::string> argv = {TIMEDISPLAY_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, limits, environment);
}

CliRun runProgram(const std::vector<std::string>& args, Limits limits,
                  const CliEnvironment& environment) {
    const TempDir emptyHome;
    const std::string home = environment.home.empty() ? emptyHome.root() : environment.home;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    // Flushing before fork keeps buffered output from being written once by the parent and again
    // by the child's copy.
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child closes every original pipe end, keeping only fds 1 and 2, so no extra write
        // end holds a stream open.
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        if (!redirectStdout(limits.stdoutTo))
            _exit(122);
        setenv("HOME", home.c_str(), 1);
        if (environment.winePrefix.empty())
            unsetenv("WINEPREFIX");
        else
            setenv("WINEPREFIX", environment.winePrefix.c_str(), 1);
        // The gid is set before the uid because a process that is no longer root cannot change its
        // gid.
        if (limits.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(120);
        // The program must cope with a size limit and a gone reader by itself: no ignored
        // SIGXFSZ or SIGPIPE inherited.
        signal(SIGXFSZ, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        // LeakSanitizer cannot run under a tracer; a sanitizer build would fail every run.
        if (args[0] == "strace")
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (limits.fileSize != RLIM_INFINITY) {
            // Soft and hard limits are equal, so the program cannot raise its own limit.
            const rlimit limit = {limits.fileSize, limits.fileSize};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(121);
    }
    // The parent drops its write ends; otherwise a read would never return 0 and the loop would
    // run until the deadline.
    close(out[1]);
    close(err[1]);
    CliRun run;
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
    int open = 2;
    bool timedOut = false;
    // open counts the streams not yet at end-of-file or a read error; poll waits at most the time
    // left.
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (poll(streams, 2, static_cast<int>(left.count())) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, got);
            } else {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    if (timedOut)
        kill(child, SIGKILL);
    for (const pollfd& stream : streams)
        if (stream.fd >= 0)
            close(stream.fd);
    int status = 0;
    waitpid(child, &status, 0);
    // A signal death maps to 128 plus the signal number: SIGKILL, 9, gives 137.
    run.exitCode = timedOut            ? kRunTimedOut
                   : WIFEXITED(status) ? WEXITSTATUS(status)
                                       : 128 + WTERMSIG(status);
    return run;
}
