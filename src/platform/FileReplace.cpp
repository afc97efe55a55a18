#include "platform/FileReplace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/SaveInterrupts.h"

namespace {

std::string Reason(int error) {
    return std::string(" (") + std::strerror(error) + ")";
}

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw FileError(what + path + Reason(error));
}

// Where the name's last component starts.
std::size_t BaseStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Whether the text alone says that the path is a folder, existing or not.
bool EndsInFolder(const std::string& path) {
    const std::string_view base = std::string_view(path).substr(BaseStart(path));
    return base.empty() || base == "." || base == "..";
}

// Follows symbolic links, also to a file that does not exist yet (where realpath gives up), so
// that the link itself survives the save and the new file appears where it points.
std::string ResolveTarget(const std::string& path) {
    std::string current = path;
    // The kernel's own limit on links followed in one lookup.
    for (int followed = 0; followed <= 40; ++followed) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::string text(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
            return current;
        }
        text.resize(static_cast<std::size_t>(length));
        current = text.front() == '/' ? text : current.substr(0, BaseStart(current)) + text;
    }
    Fail("Cannot create file ", path, ELOOP);
}

// Holds back the signals that end a program from the keyboard or from a shutdown while a save is
// under way, so that the temporary file is always renamed or removed; they are delivered as soon
// as the previous mask is back.
class DeferredInterrupts {
public:
    DeferredInterrupts() {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            sigaddset(&interrupts, signal);
        }
        pthread_sigmask(SIG_BLOCK, &interrupts, &previous_);
    }
    ~DeferredInterrupts() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    DeferredInterrupts(const DeferredInterrupts&) = delete;
    DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;

private:
    sigset_t previous_{};
};

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return descriptor_; }
    bool Close() {
        const int result = close(descriptor_);
        descriptor_ = -1;
        return result == 0;
    }

private:
    int descriptor_;
};

// The temporary file's name: the target's name with a suffix unique to this process, shortened
// where the two together would pass the system's limit on a name.
std::string TemporaryName(const std::string& target, int attempt) {
    const std::size_t baseStart = BaseStart(target);
    const std::string folder = target.substr(0, baseStart);
    std::string base = target.substr(baseStart);
    const std::string suffix = ".~" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    if (base.size() + suffix.size() > nameMax) {
        std::size_t keep = nameMax > suffix.size() ? nameMax - suffix.size() : 0;
        // Cut between characters, not inside a UTF-8 sequence.
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        base.resize(keep);
    }
    return folder + base + suffix;
}

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = TemporaryName(target, attempt);
            descriptor_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ >= 0 || errno != EEXIST) {
                break;
            }
        }
    }
    ~TemporaryFile() { Discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Descriptor() const { return descriptor_; }
    const std::string& Path() const { return path_; }
    bool Close() {
        const int result = close(descriptor_);
        descriptor_ = -1;
        return result == 0;
    }
    void Keep() { kept_ = true; }
    void Discard() {
        if (descriptor_ >= 0) {
            close(descriptor_);
            descriptor_ = -1;
        }
        if (!kept_ && !path_.empty()) {
            unlink(path_.c_str());
            kept_ = true;
        }
    }

private:
    std::string path_;
    int descriptor_ = -1;
    bool kept_ = false;
};

// Writes all of the data at the offset; returns 0 or the error.
int WriteAll(int descriptor, std::string_view data, off_t offset) {
    while (!data.empty()) {
        const ssize_t written = pwrite(descriptor, data.data(), data.size(), offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return 0;
}

// Returns 0 or the error; a file system that cannot flush at all (EINVAL) has nothing to flush.
int Sync(int descriptor) {
    if (FileReplaceTestHooks().Sync(descriptor) != 0 && errno != EINVAL) {
        return errno;
    }
    return 0;
}

bool ReadAll(int descriptor, std::string& contents) {
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, buffer, sizeof buffer, offset);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

// Overwrites the file itself, which keeps every name, link, owner and attribute it has. This
// cannot be all or nothing; a failure puts the previous contents back where it can.
void WriteInPlace(const std::string& path, const std::string& target, std::string_view contents) {
    bool readable = true;
    int opened = open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (opened < 0 && errno == EACCES) {
        readable = false;
        opened = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (opened < 0) {
        Fail("Cannot write file ", path, errno);
    }
    Descriptor file(opened);
    std::string previous;
    if (readable && !ReadAll(file.Get(), previous)) {
        Fail("Cannot write file ", path, errno);
    }

    int error = WriteAll(file.Get(), contents, 0);
    if (error == 0 && ftruncate(file.Get(), static_cast<off_t>(contents.size())) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = Sync(file.Get());
    }
    if (error != 0) {
        // Never leave a mixture of new and old that looks like a whole file.
        std::string outcome;
        if (readable && WriteAll(file.Get(), previous, 0) == 0 &&
            ftruncate(file.Get(), static_cast<off_t>(previous.size())) == 0) {
            Sync(file.Get());
            outcome = "; its previous contents were put back";
        } else {
            outcome =
                ftruncate(file.Get(), 0) == 0 ? "; it was left empty" : "; it may be incomplete";
        }
        throw FileError("Cannot write file " + path + Reason(error) + outcome);
    }
    if (!file.Close()) {
        Fail("Cannot write file ", path, errno);
    }
}

}  // namespace

FileReplaceHooks& FileReplaceTestHooks() {
    static FileReplaceHooks hooks{::fsync, nullptr};
    return hooks;
}

void RequireFileName(const std::string& path) {
    if (path.empty()) {
        throw FileError("Cannot create file: no file name was given");
    }
    struct stat info {};
    if (EndsInFolder(path) || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
        throw FileError("Cannot create file " + path + " (it names a folder, not a file)");
    }
}

void ReplaceFileContents(const std::string& path, std::string_view contents) {
    RequireFileName(path);
    const std::string target = ResolveTarget(path);
    if (EndsInFolder(target)) {
        throw FileError("Cannot create file " + path + " (it names a folder, not a file)");
    }

    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A rename would put a file in place of a pipe or a device.
        throw FileError("Cannot create file " + path + " (not a regular file)");
    }
    // A read-only file stays untouched, as it would if it were opened for writing in place; the
    // write bits are checked as well because access() lets the superuser through.
    if (exists && (access(target.c_str(), W_OK) != 0 || (existing.st_mode & 0222) == 0)) {
        throw FileError("Cannot create file " + path + Reason(EACCES));
    }

    const SaveInProgress saving;
    const DeferredInterrupts deferred;
    // A rename would give the other names of a hard-linked file the old contents.
    if (exists && existing.st_nlink > 1) {
        WriteInPlace(path, target, contents);
        return;
    }
    TemporaryFile temporary(target);
    if (temporary.Descriptor() < 0) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
            // The folder takes no new file, but the file itself may be written.
            WriteInPlace(path, target, contents);
            return;
        }
        Fail("Cannot create file ", path, error);
    }
    if (exists) {
        struct stat created {};
        if (fstat(temporary.Descriptor(), &created) != 0 ||
            ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
             fchown(temporary.Descriptor(), existing.st_uid, existing.st_gid) != 0)) {
            // Renaming a file this user cannot give away would take the file from its owner.
            temporary.Discard();
            WriteInPlace(path, target, contents);
            return;
        }
        // After the owner: changing it clears the set-user-ID bits.
        fchmod(temporary.Descriptor(), existing.st_mode & 07777);
    }

    if (const int error = WriteAll(temporary.Descriptor(), contents, 0); error != 0) {
        Fail("Cannot write file ", path, error);
    }
    if (const int error = Sync(temporary.Descriptor()); error != 0) {
        Fail("Cannot write file ", path, error);
    }
    if (!temporary.Close()) {
        Fail("Cannot write file ", path, errno);
    }
    if (FileReplaceTestHooks().BeforeRename != nullptr) {
        FileReplaceTestHooks().BeforeRename();
    }
    if (std::rename(temporary.Path().c_str(), target.c_str()) != 0) {
        Fail("Cannot create file ", path, errno);
    }
    temporary.Keep();
}
