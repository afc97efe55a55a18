// Replacing a file's contents where the file is not what a plain rename expects: hard links,
// folders that allow no new file, other owners, links to nothing, folder names, long names,
// failing disks, interrupts, and the checks of names before a run.

#include "platform/FileReplace.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SaveInterrupts.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

class FileReplace : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/file-replace-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        FileReplaceTestHooks() = FileReplaceHooks{::fsync, nullptr};
    }
    void TearDown() override {
        FileReplaceTestHooks() = FileReplaceHooks{::fsync, nullptr};
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static struct stat Stat(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return info;
    }
    std::vector<std::string> Entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Entries() const { return Entries(dir); }
    // The message of the FileError the save raised, or a failure when it succeeded.
    static std::string SaveError(const std::string& path, const std::string& contents) {
        try {
            ReplaceFileContents(path, contents);
            ADD_FAILURE() << "saving " << path << " reported success";
        } catch (const FileError& error) {
            return error.what();
        }
        return {};
    }

    fs::path dir;
};

// Runs the function in a child process and returns its wait status.
template <typename Function>
int InChild(Function function) {
    const pid_t pid = fork();
    if (pid == 0) {
        function();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Longer than the size limit that one test sets.
const std::string kNew(600, 'n');

TEST_F(FileReplace, AWritableFileInAFolderThatAllowsNoNewFileIsWrittenInPlace) {
    // The superuser may create files in any folder, so the save runs as "nobody" in a child;
    // another user makes the folder read-only instead.
    const bool root = geteuid() == 0;
    const fs::path file = dir / "shared.BB";
    Write(file, "earlier results");
    ASSERT_EQ(chmod(file.c_str(), root ? 0666 : 0644), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0555 | (root ? 0200 : 0)), 0);
    const struct stat before = Stat(file);

    int messagePipe[2];
    ASSERT_EQ(pipe(messagePipe), 0);
    const int status = InChild([&] {
        close(messagePipe[0]);
        if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(3);
        }
        if (access(dir.c_str(), W_OK) == 0) {
            _exit(4);  // the folder still lets this user create files: nothing would be tested
        }
        try {
            ReplaceFileContents(file.string(), kNew);
        } catch (const FileError& error) {
            const std::string message = error.what();
            (void)!write(messagePipe[1], message.data(), message.size());
            _exit(1);
        }
        _exit(0);
    });
    close(messagePipe[1]);
    char buffer[512] = {};
    const ssize_t length = read(messagePipe[0], buffer, sizeof buffer - 1);
    close(messagePipe[0]);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4) {
        GTEST_SKIP() << "this system cannot make a folder that refuses new files to the saver";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0u);
    EXPECT_EQ(Read(file), kNew);
    const struct stat after = Stat(file);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Entries(), std::vector<std::string>{"shared.BB"});
}

TEST_F(FileReplace, AHardLinkedFileStaysOneFileUnderBothNames) {
    const fs::path file = dir / "run.BB";
    const fs::path other = dir / "elsewhere.BB";
    Write(file, std::string(10000, 'o'));  // longer than the new text: the rest must go
    std::error_code error;
    fs::create_hard_link(file, other, error);
    if (error) {
        GTEST_SKIP() << "this file system makes no hard links: " << error.message();
    }
    ReplaceFileContents(file.string(), kNew);
    EXPECT_EQ(Read(file), kNew);
    EXPECT_EQ(Read(other), kNew);
    EXPECT_EQ(Stat(file).st_ino, Stat(other).st_ino);
    EXPECT_EQ(Stat(file).st_nlink, 2u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"elsewhere.BB", "run.BB"}));
}

TEST_F(FileReplace, AFileOfAnotherOwnerKeepsItsOwnerAndPermissions) {
    const fs::path file = dir / "theirs.BB";
    Write(file, "earlier results");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    if (chown(file.c_str(), kNobody, kNobody) != 0) {
        GTEST_SKIP() << "only the superuser can give a file to another user";
    }
    ReplaceFileContents(file.string(), kNew);
    EXPECT_EQ(Read(file), kNew);
    const struct stat after = Stat(file);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"theirs.BB"});
}

// The inode of every descriptor flushed, in order (the hook sees only descriptors).
std::vector<ino_t>& FlushedInodes() {
    static std::vector<ino_t> inodes;
    return inodes;
}

int CountingSync(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) == 0) {
        FlushedInodes().push_back(info.st_ino);
    }
    return ::fsync(descriptor);
}

int FailingSync(int) {
    errno = EIO;
    return -1;
}

// A disk that cannot flush: the save is reported, names the file, and the old file stays as it
// was, whether the save went through a temporary file or in place.
TEST_F(FileReplace, AFlushThatFailsKeepsTheOldFile) {
    const fs::path file = dir / "kept.BB";
    Write(file, "earlier results");
    FileReplaceTestHooks().Sync = FailingSync;
    std::string message = SaveError(file.string(), kNew);
    EXPECT_EQ(message, "Cannot write file " + file.string() + " (Input/output error)");
    EXPECT_EQ(Read(file), "earlier results");
    EXPECT_EQ(Entries(), std::vector<std::string>{"kept.BB"});

    std::error_code error;
    fs::create_hard_link(file, dir / "link.BB", error);
    if (error) {
        GTEST_SKIP() << "this file system makes no hard links: " << error.message();
    }
    message = SaveError(file.string(), kNew);
    EXPECT_EQ(message, "Cannot write file " + file.string() +
                           " (Input/output error); its previous contents were put back");
    EXPECT_EQ(Read(file), "earlier results");
    EXPECT_EQ(Read(dir / "link.BB"), "earlier results");
}

// A write in place that fails half-way (the file size limit binds the superuser too) never leaves
// a file that is part new, part old.
TEST_F(FileReplace, AWriteInPlaceThatFailsPutsThePreviousContentsBack) {
    const fs::path file = dir / "kept.BB";
    Write(file, "earlier results");
    std::error_code error;
    fs::create_hard_link(file, dir / "link.BB", error);
    if (error) {
        GTEST_SKIP() << "this file system makes no hard links: " << error.message();
    }
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    const rlimit small{512, original.rlim_max};
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    FlushedInodes().clear();
    FileReplaceTestHooks().Sync = CountingSync;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = SaveError(file.string(), kNew);
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, "Cannot write file " + file.string() +
                           " (File too large); its previous contents were put back");
    EXPECT_EQ(Read(file), "earlier results");
    EXPECT_EQ(Stat(file).st_nlink, 2u);
    // The contents put back are on the disk before the save reports, as a finished save's are:
    // the write never got as far as its own flush, so the one flush of the file is the restore's.
    EXPECT_EQ(std::count(FlushedInodes().begin(), FlushedInodes().end(), Stat(file).st_ino), 1);
}

TEST_F(FileReplace, ALinkToNothingYetKeepsPointingWhereItDid) {
    fs::create_directory(dir / "data");
    struct Case {
        const char* link;
        std::string pointsTo;
        fs::path created;
    };
    const Case cases[] = {
        {"relative.BB", "data/relative-target.BB", dir / "data" / "relative-target.BB"},
        {"absolute.BB", (dir / "data" / "absolute-target.BB").string(),
         dir / "data" / "absolute-target.BB"},
        {"chain.BB", "relative.BB", dir / "data" / "relative-target.BB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::remove(c.created);
        fs::create_symlink(c.pointsTo, dir / c.link);
        ReplaceFileContents((dir / c.link).string(), kNew + c.link);
        EXPECT_TRUE(fs::is_symlink(dir / c.link));
        EXPECT_EQ(fs::read_symlink(dir / c.link), c.pointsTo);
        EXPECT_EQ(Read(c.created), kNew + c.link);
    }
    EXPECT_EQ(Entries(dir / "data"),
              (std::vector<std::string>{"absolute-target.BB", "relative-target.BB"}));

    // A link into a folder that does not exist is refused under the name the user gave.
    fs::create_symlink("nowhere/run.BB", dir / "lost.BB");
    const std::string message = SaveError((dir / "lost.BB").string(), kNew);
    EXPECT_EQ(message,
              "Cannot create file " + (dir / "lost.BB").string() + " (No such file or directory)");
    EXPECT_TRUE(fs::is_symlink(dir / "lost.BB"));

    // A loop of links is refused, not followed for ever.
    fs::create_symlink("loop-b.BB", dir / "loop-a.BB");
    fs::create_symlink("loop-a.BB", dir / "loop-b.BB");
    EXPECT_EQ(SaveError((dir / "loop-a.BB").string(), kNew),
              "Cannot create file " + (dir / "loop-a.BB").string() +
                  " (Too many levels of symbolic links)");
    EXPECT_TRUE(fs::is_symlink(dir / "loop-a.BB"));
}

TEST_F(FileReplace, NamesOfFoldersAreRefusedAndNothingIsWritten) {
    fs::create_directory(dir / "sub");
    fs::create_symlink("sub", dir / "to-sub");
    const std::string names[] = {
        dir.string() + "/",           (dir / "sub").string(), (dir / "sub").string() + "/",
        (dir / "new").string() + "/", dir.string() + "/.",    (dir / "sub").string() + "/..",
        (dir / "to-sub").string(),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SaveError(name, kNew),
                  "Cannot create file " + name + " (it names a folder, not a file)");
        try {
            RequireFileName(name);
            ADD_FAILURE() << "accepted";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot create file " + name + " (it names a folder, not a file)");
        }
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"sub", "to-sub"}));
    EXPECT_TRUE(Entries(dir / "sub").empty());
    EXPECT_THROW(RequireFileName(""), FileError);
    // Names that merely look like folders are files.
    for (const char* name : {"run.BB", ".hidden", "..dots", "sub.BB"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(RequireFileName((dir / name).string()));
    }
}

TEST_F(FileReplace, ANameAsLongAsTheSystemAllowsIsSaved) {
    const long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 20);
    const std::size_t longest = static_cast<std::size_t>(nameMax);
    // The last one puts a two-byte character where a shortened name would be cut.
    const std::string names[] = {
        std::string(longest, 'a'),
        std::string(longest - 10, 'b'),
        std::string(longest - 14, 'c') + "\xC3\xA9" + std::string(12, 'd'),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ReplaceFileContents((dir / name).string(), kNew);
        EXPECT_EQ(Read(dir / name), kNew);
        ReplaceFileContents((dir / name).string(), "again");
        EXPECT_EQ(Read(dir / name), "again");
    }
    EXPECT_EQ(Entries().size(), 3u);
}

// A signal that arrives while the temporary file exists waits until the target holds the new
// contents; the process then ends with that signal and leaves no temporary file behind.
TEST_F(FileReplace, AnInterruptDuringTheSaveLeavesNoTemporaryFile) {
    static int signalToRaise = 0;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        signalToRaise = signal;
        const fs::path file = dir / "run.BB";
        Write(file, "earlier results");
        const int status = InChild([&] {
            // Whatever the test runner set up, the child dies of the signal as a program would.
            std::signal(signal, SIG_DFL);
            FileReplaceTestHooks().BeforeRename = [] { raise(signalToRaise); };
            try {
                ReplaceFileContents(file.string(), kNew);
            } catch (const FileError&) {
                _exit(1);
            }
            _exit(0);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Entries(), std::vector<std::string>{"run.BB"});
        EXPECT_EQ(Read(file), kNew);
    }
}

// In a program with threads the kernel hands a signal sent to the process to any thread that does
// not block it. Set up as the desktop program is, and with another thread running as Qt's do, a
// signal that arrives during a save waits until the new file is in place and then ends the program
// by that signal, leaving no temporary file; outside a save it ends the program at once.
TEST_F(FileReplace, AnInterruptToAProgramWithThreadsWaitsForTheSave) {
    static int channel = -1;  // the child's end of the socket pair
    for (const bool duringSave : {true, false}) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::string(duringSave ? "during a save, " : "outside a save, ") +
                         strsignal(signal));
            for (const auto& entry : fs::directory_iterator(dir)) {
                fs::remove(entry.path());
            }
            const fs::path file = dir / "run.BB";
            Write(file, "earlier results");
            int ends[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
            const pid_t pid = fork();
            if (pid == 0) {
                close(ends[0]);
                channel = ends[1];
                const rlimit noCore{0, 0};
                setrlimit(RLIMIT_CORE, &noCore);
                // Whatever the test runner set up, the child starts as a program would; a signal
                // it starts with ignored must stay ignored.
                for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
                    std::signal(s, s == SIGHUP && signal != SIGHUP ? SIG_IGN : SIG_DFL);
                }
                EndInterruptedProgramBetweenSaves();
                if (signal != SIGHUP && std::signal(SIGHUP, SIG_IGN) != SIG_IGN) {
                    _exit(3);
                }
                std::thread([] {
                    for (;;) {
                        pause();
                    }
                }).detach();
                // Tells the parent to send the signal, then waits until it has been sent.
                static const auto sendSignalNow = [] {
                    char byte = 'r';
                    (void)!send(channel, &byte, 1, MSG_NOSIGNAL);
                    (void)!recv(channel, &byte, 1, 0);
                };
                if (duringSave) {
                    FileReplaceTestHooks().BeforeRename = [] { sendSignalNow(); };
                    try {
                        ReplaceFileContents(file.string(), kNew);
                    } catch (const FileError&) {
                        _exit(1);
                    }
                } else {
                    sendSignalNow();
                }
                // The signal ends the program now; ample time before the test says it did not.
                std::this_thread::sleep_for(std::chrono::seconds(20));
                _exit(0);
            }
            ASSERT_GT(pid, 0);
            close(ends[1]);
            char byte = 0;
            if (recv(ends[0], &byte, 1, 0) == 1) {
                kill(pid, signal);
                // MSG_NOSIGNAL: the child may be gone already, which the status shows.
                (void)!send(ends[0], &byte, 1, MSG_NOSIGNAL);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            close(ends[0]);
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(Entries(), std::vector<std::string>{"run.BB"});
            EXPECT_EQ(Read(file), duringSave ? kNew : "earlier results");
        }
    }
}

// PATH_MAX counts the terminating NUL: a path one byte shorter names a file that can be saved, and
// replaced, although the temporary name beside it adds a suffix.
TEST_F(FileReplace, APathAsLongAsTheSystemAllowsIsSaved) {
    const std::size_t longest = PATH_MAX - 1;
    fs::path folder = dir;
    // Folders of 200 bytes until one more would leave no room for a name of at least 100.
    while (folder.string().size() + 1 + 200 + 1 + 100 <= longest) {
        folder /= std::string(200, 'f');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder.string().size();
    }
    const std::size_t nameLength = longest - folder.string().size() - 1;
    ASSERT_LE(nameLength, 255u);
    const std::string path = (folder / std::string(nameLength, 'p')).string();
    ASSERT_EQ(path.size(), longest);

    EXPECT_NO_THROW(RequireWritableFiles({path}));
    ReplaceFileContents(path, kNew);
    EXPECT_EQ(Read(path), kNew);
    ReplaceFileContents(path, "again");
    EXPECT_EQ(Read(path), "again");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{std::string(nameLength, 'p')});
    EXPECT_NO_THROW(RequireWritableFiles({path}));
}

// The checks a front end makes before a run that ends in saves: each refusal names the file, and
// nothing is created.
TEST_F(FileReplace, NamesThatCannotBeSavedAreRefusedBeforehand) {
    fs::create_directory(dir / "sub");
    fs::create_symlink("sub", dir / "to-sub");
    Write(dir / "old.BB", "earlier results");
    fs::create_hard_link(dir / "old.BB", dir / "twin.BB");
    Write(dir / "locked.BB", "earlier results");
    ASSERT_EQ(chmod((dir / "locked.BB").c_str(), 0444), 0);
    Write(dir / "plain", "a file");
    const long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 20);
    const std::string d = dir.string();
    const std::string tooLongName =
        d + "/" + std::string(static_cast<std::size_t>(nameMax) + 1, 'n');
    const std::string tooLongPath = std::string(PATH_MAX - d.size() - 2, '/') + d + "/x";
    ASSERT_EQ(tooLongPath.size(), static_cast<std::size_t>(PATH_MAX));

    struct Case {
        std::vector<std::string> paths;
        std::string message;
    };
    const Case cases[] = {
        {{""}, "Cannot create file: no file name was given"},
        {{d + "/missing/run.BB"},
         "Cannot create file " + d + "/missing/run.BB (No such file or directory)"},
        {{d + "/plain/run.BB"}, "Cannot create file " + d + "/plain/run.BB (Not a directory)"},
        {{d + "/sub"}, "Cannot create file " + d + "/sub (it names a folder, not a file)"},
        {{"/dev/full"}, "Cannot create file /dev/full (not a regular file)"},
        {{d + "/locked.BB"}, "Cannot create file " + d + "/locked.BB (Permission denied)"},
        {{tooLongName}, "Cannot create file " + tooLongName + " (File name too long)"},
        {{tooLongPath}, "Cannot create file " + tooLongPath + " (File name too long)"},
        {{d + "/a.csv", d + "/a.csv"},
         "Cannot create file " + d + "/a.csv (it is also the output " + d + "/a.csv)"},
        {{d + "/sub/a.csv", d + "/to-sub/../sub/./a.csv"},
         "Cannot create file " + d + "/to-sub/../sub/./a.csv (it is also the output " + d +
             "/sub/a.csv)"},
        {{d + "/twin.BB", d + "/new.BB", d + "/old.BB"},
         "Cannot create file " + d + "/old.BB (it is also the output " + d + "/twin.BB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.back());
        try {
            RequireWritableFiles(c.paths);
            ADD_FAILURE() << "accepted";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"locked.BB", "old.BB", "plain", "sub", "to-sub",
                                                   "twin.BB"}));
    EXPECT_TRUE(Entries(dir / "sub").empty());
    // Distinct files, existing or not, pass.
    EXPECT_NO_THROW(RequireWritableFiles(
        {d + "/old.BB", d + "/new.BB", d + "/sub/new.BB", d + "/to-sub/other.BB"}));
    EXPECT_NO_THROW(RequireWritableFiles({}));
}

TEST_F(FileReplace, AFifoOrDeviceIsNotReplacedByAFile) {
    const fs::path fifo = dir / "pipe.BB";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(SaveError(fifo.string(), kNew),
              "Cannot create file " + fifo.string() + " (not a regular file)");
    EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
    EXPECT_EQ(Entries(), std::vector<std::string>{"pipe.BB"});
}

}  // namespace
