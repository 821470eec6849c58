// Runs shell commands in turn, one run of each per round, and prints each
// run's wall time in microseconds: one line per round, one column per
// command. Each run is `sh -c COMMAND`, started with posix_spawn and waited
// for, so that the timing adds as little as possible to the processes.
// The order turns from round to round, so that each command runs in each
// place equally often: a run that comes second after the same command is
// measurably faster (4% for the plain conversion), and a fixed order would
// hand that to one command for good.
//   time_in_turn ROUNDS COMMAND...
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

long runOnce(const char* command) {
    const char* argv[] = {"sh", "-c", command, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        std::exit(2);
    int status;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command);
        std::exit(1);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const int rounds = std::atoi(argv[1]);
    const int commands = argc - 2;
    std::vector<long> times(static_cast<std::size_t>(commands));
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < commands; ++k) {
            const int c = (round + k) % commands;
            times[static_cast<std::size_t>(c)] = runOnce(argv[2 + c]);
        }
        for (int c = 0; c < commands; ++c)
            std::printf(c + 1 < commands ? "%ld " : "%ld\n", times[static_cast<std::size_t>(c)]);
    }
    return 0;
}
