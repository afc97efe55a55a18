#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised when a file cannot be created or written; the message names the file.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refuses, with a FileError naming it, a path that names no file to write: an empty text, a path
// that ends in "/" or in the folder names "." and "..", or an existing folder. Front ends call it
// before they force an extension, which would otherwise turn "dir/" into the hidden file
// "dir/.BB".
void RequireFileName(const std::string& path);

// Checks, without writing anything, that ReplaceFileContents can save each of the files, so that
// a run that ends in saves can refuse a bad name before it starts: a name (RequireFileName), not
// a FIFO or device, not a read-only file, in a folder that exists and takes new files, within the
// system's limits on a path and a name, and no two of them the same file (the same text, the same
// folder and name once links are followed, or one file under two names). Throws a FileError
// naming the first file that fails. A disk that fills or fails can still fail the save itself.
void RequireWritableFiles(const std::vector<std::string>& paths);

// Replaces the contents of the file as a whole. Where it can, it writes a new file beside the
// target and renames it over the target only once everything is on disk, so a failed or
// interrupted save never leaves a truncated file behind and never destroys the previous one.
// Where a rename would change what the name stands for, it writes the file in place instead: when
// the folder allows no new file, when the target has other hard links, or when the new file could
// not be given the target's owner. A failed write in place puts the previous contents back (or,
// when it cannot, leaves the file empty) and says which.
// An existing file keeps its permissions and owner; a symbolic link keeps pointing where it did,
// even when its target does not exist yet. Interrupt signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// are held back while the file is written and delivered once the save is done or undone (in a
// program with several threads only after EndInterruptedProgramBetweenSaves, see SaveInterrupts.h).
// The temporary file is named relative to the target's folder, so a target as long as a path may
// be is saved too.
void ReplaceFileContents(const std::string& path, std::string_view contents);

// Test seams: tests replace these to fail the disk or to interrupt a save at a chosen point. The
// program never changes them.
struct FileReplaceHooks {
    // Flushes a descriptor to the disk; fsync unless a test says otherwise.
    int (*Sync)(int descriptor);
    // Runs when the temporary file is complete and on disk, just before it is renamed.
    void (*BeforeRename)();
};
FileReplaceHooks& FileReplaceTestHooks();
