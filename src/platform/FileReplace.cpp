#include "platform/FileReplace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// The folder that holds the target, opened so that the temporary file is named relative to it:
// only the temporary's own name must keep within the system's limit on a name (a target as long
// as a path may be would pass the limit on a path with a suffix added), and the rename can be
// flushed to the disk through it.
class Folder {
public:
    explicit Folder(const std::string& target) {
        const std::string path = target.substr(0, BaseStart(target));
        const char* name = path.empty() ? "." : path.c_str();
        descriptor_ = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor_ < 0 && errno == EACCES) {
            // A folder that may be searched and written but not listed: enough to name files in.
            descriptor_ = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
    }
    ~Folder() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int Get() const { return descriptor_; }

private:
    int descriptor_ = -1;
};

// The temporary file's name within the folder: the target's name with a suffix unique to this
// process, shortened where the two together would pass the system's limit on a name.
std::string TemporaryName(int folder, std::string base, int attempt) {
    const std::string suffix = ".~" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const long limit = fpathconf(folder, _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    if (base.size() + suffix.size() > nameMax) {
        std::size_t keep = nameMax > suffix.size() ? nameMax - suffix.size() : 0;
        // Cut between characters, not inside a UTF-8 sequence.
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        base.resize(keep);
    }
    return base + suffix;
}

class TemporaryFile {
public:
    TemporaryFile(int folder, const std::string& base) : folder_(folder) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = TemporaryName(folder, base, attempt);
            descriptor_ =
                openat(folder, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ >= 0 || errno != EEXIST) {
                break;
            }
        }
        if (descriptor_ < 0) {
            name_.clear();
        }
    }
    ~TemporaryFile() { Discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Descriptor() const { return descriptor_; }
    const std::string& Name() const { return name_; }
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
        if (!kept_ && !name_.empty()) {
            unlinkat(folder_, name_.c_str(), 0);
            kept_ = true;
        }
    }

private:
    int folder_;
    std::string name_;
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

// What a name stands for once its links are followed, with the checks every save makes first.
struct Target {
    std::string path;
    bool exists = false;
    int error = 0;  // why it could not be looked at, when it does not exist
    struct stat info {};
};

Target InspectTarget(const std::string& path) {
    RequireFileName(path);
    Target target;
    target.path = ResolveTarget(path);
    if (EndsInFolder(target.path)) {
        throw FileError("Cannot create file " + path + " (it names a folder, not a file)");
    }
    target.exists = stat(target.path.c_str(), &target.info) == 0;
    target.error = target.exists ? 0 : errno;
    if (target.exists && !S_ISREG(target.info.st_mode)) {
        // A rename would put a file in place of a pipe or a device.
        throw FileError("Cannot create file " + path + " (not a regular file)");
    }
    // A read-only file stays untouched, as it would if it were opened for writing in place; the
    // write bits are checked as well because access() lets the superuser through.
    if (target.exists &&
        (access(target.path.c_str(), W_OK) != 0 || (target.info.st_mode & 0222) == 0)) {
        throw FileError("Cannot create file " + path + Reason(EACCES));
    }
    return target;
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

void RequireWritableFiles(const std::vector<std::string>& paths) {
    struct Checked {
        const std::string* path;
        std::string canonical;  // the real folder's path and the name in it
        bool exists;
        dev_t device;
        ino_t inode;
    };
    std::vector<Checked> checked;
    for (const std::string& path : paths) {
        if (path.size() >= PATH_MAX) {
            Fail("Cannot create file ", path, ENAMETOOLONG);
        }
        const Target target = InspectTarget(path);
        if (target.path.size() >= PATH_MAX) {
            Fail("Cannot create file ", path, ENAMETOOLONG);
        }
        const std::size_t baseStart = BaseStart(target.path);
        const std::string folder = baseStart == 0 ? "." : target.path.substr(0, baseStart);
        const std::string base = target.path.substr(baseStart);
        if (!target.exists) {
            if (target.error != ENOENT) {
                Fail("Cannot create file ", path, target.error);
            }
            struct stat folderInfo {};
            if (stat(folder.c_str(), &folderInfo) != 0) {
                Fail("Cannot create file ", path, errno);
            }
            if (!S_ISDIR(folderInfo.st_mode)) {
                Fail("Cannot create file ", path, ENOTDIR);
            }
            const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
            if (base.size() > (limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX)) {
                Fail("Cannot create file ", path, ENAMETOOLONG);
            }
            // W_OK also says EROFS for a file system mounted read-only.
            if (access(folder.c_str(), W_OK | X_OK) != 0) {
                Fail("Cannot create file ", path, errno);
            }
        }
        const std::unique_ptr<char, void (*)(void*)> real(realpath(folder.c_str(), nullptr),
                                                          std::free);
        if (real == nullptr) {
            Fail("Cannot create file ", path, errno);
        }
        std::string canonical = real.get();
        if (canonical.back() != '/') {
            canonical += '/';
        }
        canonical += base;
        for (const Checked& earlier : checked) {
            const bool sameFile = earlier.exists && target.exists &&
                                  earlier.device == target.info.st_dev &&
                                  earlier.inode == target.info.st_ino;
            if (*earlier.path == path || earlier.canonical == canonical || sameFile) {
                // The later save would silently replace the earlier one.
                throw FileError("Cannot create file " + path + " (it is also the output " +
                                *earlier.path + ")");
            }
        }
        checked.push_back(
            {&path, std::move(canonical), target.exists, target.info.st_dev, target.info.st_ino});
    }
}

void ReplaceFileContents(const std::string& path, std::string_view contents) {
    const Target inspected = InspectTarget(path);
    const std::string& target = inspected.path;
    const bool exists = inspected.exists;
    const struct stat& existing = inspected.info;

    const SaveInProgress saving;
    const DeferredInterrupts deferred;
    // A rename would give the other names of a hard-linked file the old contents.
    if (exists && existing.st_nlink > 1) {
        WriteInPlace(path, target, contents);
        return;
    }
    const Folder folder(target);
    const std::string base = target.substr(BaseStart(target));
    const int folderError = folder.Get() < 0 ? errno : 0;
    TemporaryFile temporary(folder.Get(), base);
    if (folderError != 0 || temporary.Descriptor() < 0) {
        const int error = folderError != 0 ? folderError : errno;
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
    if (renameat(folder.Get(), temporary.Name().c_str(), folder.Get(), base.c_str()) != 0) {
        Fail("Cannot create file ", path, errno);
    }
    temporary.Keep();
    // The new name on the disk as well. The file is already in place, complete, and no more can be
    // undone, so a folder that cannot be flushed (or was opened only to name files in) is no error.
    FileReplaceTestHooks().Sync(folder.Get());
}
