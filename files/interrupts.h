#pragma once

#include <signal.h>

namespace obsgrid {

// The run's temporary files, removed when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the
// run; the signal is then raised again with its default action, so that
// the exit status shows it. Only async-signal-safe calls run in the handler.

// Installs the handler for the four signals, unless the process was
// started with them ignored (as under nohup).
void removeTemporaryFilesOnInterrupt();

// While one lives, SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP wait: a
// temporary file made and named under it cannot be left behind by a signal
// in between, and files put in place under it are never torn by one. A
// signal that came meanwhile takes effect when it ends.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t saved_;
};

// For a thread that only works things out: SIGINT, SIGTERM, SIGHUP, SIGQUIT
// and SIGTSTP wait in it for good, so that they reach the thread that holds
// them during the commit and removes the temporary files.
void holdInterruptsInThisThread();

// Names a temporary file `name` in the directory open as `directory`;
// returns a slot for forgetTemporaryFile, or -1 when every slot is taken
// (the file is then not removed on a signal).
int rememberTemporaryFile(int directory, const char* name);
void forgetTemporaryFile(int slot);

}  // namespace obsgrid
