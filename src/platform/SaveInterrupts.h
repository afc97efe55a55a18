#pragma once

#include <mutex>

// Interrupt and termination signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) against saves.
//
// The kernel hands a signal sent to the process to any thread that does not block it, so a save
// cannot hold one back by blocking it in its own thread alone: in a program with more threads (Qt's
// own, a solve's worker) another thread takes it and the program ends half-way through the save,
// leaving the temporary file. Such a program calls EndInterruptedProgramBetweenSaves once, first
// thing in main. A single-threaded program does not need it (ReplaceFileContents blocks the
// signals in its thread while it saves, which is then enough).

// Held by ReplaceFileContents for the whole of a save, from the first file it creates or opens to
// the last it renames or removes. Saves from two threads take turns.
class SaveInProgress {
public:
    SaveInProgress();
    ~SaveInProgress();
    SaveInProgress(const SaveInProgress&) = delete;
    SaveInProgress& operator=(const SaveInProgress&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
};

// From now on an interrupt or termination signal, whichever thread it reaches, is passed to a
// thread of its own that waits until no save is under way (a save in progress finishes or is
// undone, and none starts after) and then ends the program as the signal would have (its default
// action: the process ends by that signal, SIGQUIT with a core dump where allowed). A signal the
// program was started with ignored stays ignored (nohup). If the thread cannot be started, the
// signals keep their default action. Calling it again does nothing.
void EndInterruptedProgramBetweenSaves();
