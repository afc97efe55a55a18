#include "platform/SaveInterrupts.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <thread>

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Never destroyed: the signal thread may still take it while the program's statics are torn down.
std::mutex& SaveLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

// The handler only writes the signal's number here (write is safe in a handler; locking is not);
// the signal thread reads it. Both ends close on exec, so no child inherits them.
int signalPipe[2] = {-1, -1};
// The process that owns the signal thread. A child forked without exec shares the pipe but has no
// such thread: there the signal must act by itself, not end the parent.
pid_t owner = 0;

void Restore(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
}

extern "C" void NoteInterrupt(int signal) {
    if (getpid() != owner) {
        Restore(signal);
        raise(signal);
        return;
    }
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    // The pipe is non-blocking: with one byte per signal it never fills in practice, and a full
    // pipe already holds a signal for the thread to act on.
    (void)!write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

[[noreturn]] void EndAsTheSignalWould(int signal) {
    Restore(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Sent to this thread, which now takes it with the default action: the process ends by the
    // signal, as a shell or a service manager expects to see.
    raise(signal);
    _exit(128 + signal);
}

void TakeInterrupts() {
    for (;;) {
        unsigned char number = 0;
        const ssize_t got = read(signalPipe[0], &number, 1);
        if (got == 1) {
            // Waits for a save under way and keeps the lock, so that no save starts before the end.
            SaveLock().lock();
            EndAsTheSignalWould(number);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Nothing can read the pipe any more: the signals act by themselves again rather than be
        // noted where no one looks.
        for (const int signal : kInterrupts) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == NoteInterrupt) {
                Restore(signal);
            }
        }
        return;
    }
}

bool Install() {
    if (pipe2(signalPipe, O_CLOEXEC) != 0) {
        return false;
    }
    fcntl(signalPipe[1], F_SETFL, fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    owner = getpid();
    try {
        std::thread(TakeInterrupts).detach();
    } catch (const std::exception&) {
        close(signalPipe[0]);
        close(signalPipe[1]);
        return false;
    }
    struct sigaction noted {};
    noted.sa_handler = NoteInterrupt;
    // Restarted calls keep the other threads' work undisturbed in the moment before the end;
    // one signal at a time runs the handler.
    noted.sa_flags = SA_RESTART;
    sigemptyset(&noted.sa_mask);
    for (const int signal : kInterrupts) {
        sigaddset(&noted.sa_mask, signal);
    }
    for (const int signal : kInterrupts) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &noted, nullptr);
    }
    return true;
}

}  // namespace

SaveInProgress::SaveInProgress() : lock_(SaveLock()) {}

SaveInProgress::~SaveInProgress() = default;

void EndInterruptedProgramBetweenSaves() {
    static const bool installed = Install();
    (void)installed;
}
