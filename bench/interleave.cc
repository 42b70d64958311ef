// Runs several commands in alternation, round after round, and records each run's wall time, so that every
// candidate sees the same machine state as its neighbours. Each round runs every candidate once, in an order
// shuffled anew (with a fixed seed), so that no candidate keeps the same place or the same neighbour: a run
// right after another heavy one is measurably slower on this kind of machine.
//
//   interleave ROUNDS WARMUP OUT.tsv { -n NAME [-e NAME=VALUE]... [-i] -- PROGRAM ARG... --end }...
//
// Each candidate runs with exactly the environment given by its -e words (nothing is inherited), with
// standard input, output and error on /dev/null (-i keeps standard error, to see why a candidate fails).
// WARMUP rounds run first and are not recorded. OUT.tsv gets a line per run:
//   round  candidate-index  wall-nanoseconds  cpu-nanoseconds  max-resident-KiB  exit-status
// where the CPU time is the user and system time of the process and of all its threads.
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <fcntl.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

struct Candidate {
    std::string name;
    std::vector<char *> env;
    std::vector<char *> argv;
    bool keepStderr = false;
};

static long long Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int Usage() {
    fprintf(stderr, "usage: interleave ROUNDS WARMUP OUT.tsv { -n NAME [-e K=V]... [-i] -- PROGRAM ARG... --end }...\n");
    return 2;
}

static long long Nanoseconds(const timeval &t) { return t.tv_sec * 1000000000LL + t.tv_usec * 1000LL; }

// One run: returns the wall time in nanoseconds; fills the CPU time, peak resident size and exit status.
static long long RunOnce(const Candidate &c, long long *cpu, long *maxrssKiB, int *status) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!c.keepStderr) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    long long start = Now();
    pid_t pid;
    int failed = posix_spawn(&pid, c.argv[0], &actions, nullptr, c.argv.data(), c.env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        fprintf(stderr, "interleave: cannot start %s: %s\n", c.argv[0], strerror(failed));
        exit(1);
    }
    rusage usage;
    int wstatus = 0;
    while (wait4(pid, &wstatus, 0, &usage) < 0) {}
    long long elapsed = Now() - start;
    *cpu = Nanoseconds(usage.ru_utime) + Nanoseconds(usage.ru_stime);
    *maxrssKiB = usage.ru_maxrss;
    *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return elapsed;
}

int main(int argc, char **argv) {
    if (argc < 4) return Usage();
    int rounds = atoi(argv[1]);
    int warmup = atoi(argv[2]);
    FILE *out = fopen(argv[3], "w");
    if (out == nullptr) {
        perror(argv[3]);
        return 1;
    }
    std::vector<Candidate> candidates;
    for (int i = 4; i < argc;) {
        if (strcmp(argv[i], "-n") != 0 || i + 1 >= argc) return Usage();
        Candidate c;
        c.name = argv[i + 1];
        i += 2;
        for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
            if (strcmp(argv[i], "-e") == 0 && i + 1 < argc) c.env.push_back(argv[++i]);
            else if (strcmp(argv[i], "-i") == 0) c.keepStderr = true;
            else return Usage();
        }
        for (i++; i < argc && strcmp(argv[i], "--end") != 0; i++) c.argv.push_back(argv[i]);
        if (i >= argc || c.argv.empty()) return Usage();
        i++;
        c.env.push_back(nullptr);
        c.argv.push_back(nullptr);
        candidates.push_back(std::move(c));
    }
    if (candidates.empty()) return Usage();

    std::vector<size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(20240601);
    for (int round = -warmup; round < rounds; round++) {
        std::shuffle(order.begin(), order.end(), random);
        for (size_t index : order) {
            long long cpu = 0;
            long maxrss = 0;
            int status = 0;
            long long ns = RunOnce(candidates[index], &cpu, &maxrss, &status);
            if (round >= 0) fprintf(out, "%d\t%zu\t%lld\t%lld\t%ld\t%d\n", round, index, ns, cpu, maxrss, status);
        }
    }
    fclose(out);
    return 0;
}
