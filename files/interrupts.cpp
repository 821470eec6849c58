/*
 * Keeps a fixed table of temporary file names that a signal handler can remove, and blocks
 * interrupts around steps that must not be split. A slot is filled first and marked used last, so
 * the handler only reads complete names; the handler removes every used name, restores the default
 * action and raises the signal again.
 */
#include "files/interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace obsgrid {

namespace {

// More than a run ever has open: one per output file.
constexpr int slotCount = 16;
constexpr int maxName = 256;

struct Slot {
    std::atomic<bool> used{false};
    int directory = -1;
    char name[maxName] = {};
};

Slot slots[slotCount];

void removeAndRaise(int signal) {
    for (Slot& slot : slots)
        if (slot.used.load()) unlinkat(slot.directory, slot.name, 0);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // The signal stays blocked while its own handler runs, so the raise below takes effect, with
    // the default action, once the handler returns.
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

sigset_t interrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&set, signal);
    return set;
}

}  // namespace

InterruptsHeld::InterruptsHeld() {
    const sigset_t held = interrupts();
    sigprocmask(SIG_BLOCK, &held, &saved_);
}

InterruptsHeld::~InterruptsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void holdInterruptsInThisThread() {
    const sigset_t held = interrupts();
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void removeTemporaryFilesOnInterrupt() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = removeAndRaise;
        handler.sa_mask = interrupts();  // the others wait while one cleans up
        sigaction(signal, &handler, nullptr);
    }
}

int rememberTemporaryFile(int directory, const char* name) {
    // A name of 256 characters or more would not fit with its terminating null, so it is never
    // remembered.
    if (std::strlen(name) >= maxName) return -1;
    for (int i = 0; i < slotCount; ++i) {
        Slot& slot = slots[i];
        if (slot.used.load()) continue;
        slot.directory = directory;
        std::strcpy(slot.name, name);
        slot.used.store(true);  // only now may the handler look at it
        return i;
    }
    return -1;
}

void forgetTemporaryFile(int slot) {
    if (slot >= 0) slots[slot].used.store(false);
}

}  // namespace obsgrid
