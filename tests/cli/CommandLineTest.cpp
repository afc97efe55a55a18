// The command-line tool end to end: the real binary, its exit code, its output and its files.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "service/StaticRun.h"
#include "engine/ConvergedSolve.h"
#include "service/Conditions.h"
#include "support/CsvText.h"

// Declares the process environment so that both ways of starting the tool, posix_spawn and fork
// with execve, hand the tool the same environment the tests run with.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// What one run of the tool left behind. exitCode stays -1 when the child could not be started at
// all. out and err hold the tool's standard output and error streams, read back from the files
// they were redirected to.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads in binary mode so that "\r\n" line ends arrive unchanged for Lines and the break checks. A
// file that cannot be opened gives an empty string, because nothing is inserted from its buffer.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a fresh folder under /tmp, and TearDown removes it with all it holds. Tests check
// through Files that a refused run left nothing in it.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array,
        // and dir is taken from it only after the call succeeded.
        char pattern[] = "/tmp/bandbending-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool, in the given working directory when one is named, as the user "nobody" when
    // asked (the superuser may write into any folder).
    Result Run(std::vector<std::string> args, const fs::path& workingDirectory = {},
               bool asNobody = false) const {
        // The tool's path becomes argv[0] in front of the options. args is a copy taken by value,
        // so this insert does not touch the caller's vector.
        args.insert(args.begin(), BANDBENDING_CLI);
        // The char pointers point into args' strings, which are not resized again, so they stay
        // valid until execve or posix_spawn has used them.
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        // exec-style argument arrays must end with a null pointer.
        argv.push_back(nullptr);
        // Both streams go to hidden files in the test folder. Run removes them again before
        // returning, so Files() only ever sees what the tool itself wrote.
        const std::string out = (dir / ".stdout").string();
        const std::string err = (dir / ".stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opens descriptor 1 on the capture file in the child before exec, truncating whatever an
        // earlier run left there. Descriptor 2 is handled the same way just below.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // addchdir_np is a glibc extension that changes the child's working directory before exec.
        // Relative output names such as "." or "sub/" then resolve against the folder the case
        // names.
        if (!workingDirectory.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
        }
        pid_t pid = 0;
        Result result;
        // Running as nobody needs a plain fork: the child must drop its groups and ids before
        // exec, which spawn file actions cannot do. It therefore repeats the two redirections by
        // hand.
        if (asNobody) {
            pid = fork();
            if (pid == 0) {
                const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                constexpr uid_t kNobody = 65534;
                // Groups and gid are dropped before the uid, because once the uid is no longer the
                // superuser's the process may not change them. Any failed step ends the child with
                // 126, and a failed execve ends it with 127, so the two stay apart from the tool's
                // own codes 0 and 1.
                if (outFile < 0 || errFile < 0 || dup2(outFile, 1) < 0 || dup2(errFile, 2) < 0 ||
                    setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                    _exit(126);
                }
                execve(argv[0], argv.data(), environ);
                _exit(127);
            }
        }
        // One condition covers both paths: after the fork the parent goes on only if pid > 0,
        // otherwise posix_spawn must return 0. If neither holds, exitCode stays -1 and the streams
        // read as empty.
        if (asNobody ? pid > 0
                     : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // A child ended by a signal reads as 128 plus the signal number, the way shells report
            // it. A crash therefore never shows up as the 0 or 1 the tests expect.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Destroyed on every path, including the nobody path, where the actions were set up but
        // never used.
        posix_spawn_file_actions_destroy(&actions);
        // Read only after waitpid has returned, so the child has finished writing both files.
        result.out = Read(out);
        result.err = Read(err);
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    // directory_iterator gives no particular order. Tests that expect more than one name sort the
    // list first, as the bad-output test does.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path dir;
};

// The text between the first `before` and the next `after`; fails the test when either is missing.
std::string Between(const std::string& text, const std::string& before, const std::string& after) {
    // Example: in "residual 5 V; x", with before "residual " and after " V", the result is "5".
    // The search for after starts past the end of before, so the two can never overlap.
    const std::size_t start = text.find(before);
    if (start == std::string::npos) {
        ADD_FAILURE() << "no \"" << before << "\" in\n" << text;
        // Returns an empty text after recording the failure, so the test goes on. Number("") then
        // records a second failure.
        return {};
    }
    const std::size_t end = text.find(after, start + before.size());
    if (end == std::string::npos) {
        ADD_FAILURE() << "no \"" << after << "\" after \"" << before << "\" in\n" << text;
        return {};
    }
    return text.substr(start + before.size(), end - start - before.size());
}

// A number as FloatToStr writes it, and nothing else.
double Number(const std::string& text) {
    // used counts the characters stod consumed. A trailing unit or space leaves used below the
    // text's length and fails: "4.98523E-8" passes, while "5 V" stops after one character.
    std::size_t used = 0;
    // Starts as NaN, so when stod throws, any comparison the caller makes with the result fails as
    // well.
    double value = std::nan("");
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        ADD_FAILURE() << "'" << text << "' is no number";
    }
    EXPECT_EQ(used, text.size()) << text;
    return value;
}

// Splits only at "\r\n": a bare "\n" stays inside its line. A final "\r\n" makes no empty last
// line, so "a\r\nb\r\n" and "a\r\nb" both give {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST_F(CommandLine, DefaultRunWritesTheFileOfTheParameterPanelsDefaults) {
    const std::string chosen = (dir / "sample").string();
    // The name is given without an extension; the checks below read chosen + ".BB", so the tool
    // adds it.
    const Result result = Run({"-o", chosen});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("Increment of Distance  [nm]: 1\n"), std::string::npos);
    EXPECT_NE(result.out.find("Sweeps: 100000\n"), std::string::npos) << result.out;
    // The default ferroelectric run never settles: the line after the sweep count says so, with
    // the last sweep's changes against the thresholds (0.0001 of the per-sweep limits).
    const std::string residual =
        Between(result.out,
                "\nSweeps: 100000\nRelaxation stopped at its budget of 100000 sweeps without "
                "converging; residual ",
                " V; last largest changes ");
    // The residual must be above the 1E-7 V threshold the message itself names, or the run would
    // have converged.
    EXPECT_GT(Number(residual), 1e-7) << result.out;
    const std::string changes =
        Between(result.out, " V; last largest changes ",
                " V (threshold 1E-7 V) and 0.01 microC/cm^2 (threshold 1E-6 microC/cm^2); the "
                "converged (Newton) solve finds the fixed point.\nWritten: ");
    EXPECT_GT(Number(changes), 1e-7) << result.out;

    const std::string text = Read(chosen + ".BB");
    const auto lines = Lines(text);
    const std::vector<std::string> header = {
        "% Simulation of Band Bending in Schottky Barrier Diode using Ferroelectric Semiconductor",
        "% Version Information: 1.1 (2003/7/1)",
        "% File name: " + chosen + ".BB",
        "% Conditions of Ferroelectric Semiconductor",
        "% Thickness [nm]: 1000",
        "% Dielectric Constant: 100",
        "% Maximum Remanent Polarization [microC/cm^2]: 10",
        "% Maximum Coercive Field [kV/cm]: 100",
        "% Conduction Type: p-type",
        "% Density of Dopants [cm^-3]: 5E18",
        "% Conditions of Schottky Barrier Diode",
        "% Electrode Area [mm^2]: 1",
        "% Built-in Potential [V]: 1",
        "% Reverse Bias Voltage [V]: 0",
        "% Temperature [A]: 300",
        "% Distance [nm]  Voltage [V]  Field [kV/cm]  Remanent Polarization [microC/cm^2]  "
        "CoerciveField [kV/cm]   ",
    };
    // The ferroelectric header has 16 lines, followed by 999 data rows whose distances run from 0
    // to 998, as the first and last rows checked below show.
    ASSERT_EQ(lines.size(), header.size() + 999);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 16), header);
    // The first row's fixed-width columns begin with distance 0 and voltage 1.
    EXPECT_EQ(lines[16].substr(0, 19), "0                 1");
    EXPECT_EQ(lines.back().substr(0, 4), "998 ");
    // Every line ends with CRLF: the file ends with "\r\n", and its first '\n' comes directly
    // after its first '\r'.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find('\n', 0) - 1, text.find('\r', 0));

#ifndef BANDBENDING_SANITIZED
    // The sanitizers' shadow memory would swamp the figure.
    rusage usage{};
    // RUSAGE_CHILDREN covers every child this process has waited for so far, so ru_maxrss is the
    // largest peak among all of them, this run included. Linux reports it in kilobytes, which
    // makes the bound 20 MiB.
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 20 * 1024) << "peak resident memory in kB";
#endif
}

TEST_F(CommandLine, RejectedValuesPrintTheProgramsMessageAndWriteNothing) {
    // Each case pairs its options with the exact single line the tool must print on its error
    // stream.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--thickness=0"}, "The thickness should be positive."},
        {{"--thickness=-1"}, "The thickness should be positive."},
        {{"--dielectric-constant=0"}, "The dielectric constant should be positive."},
        {{"--max-remanent-polarization=-1"},
         "The Maximum of the remanent polarization should be positive or 0."},
        {{"--max-coercive-field=-1"}, "The Maximum of the coercive field should be positive or 0."},
        {{"--max-coercive-field=0"},
         "The Maximum of the coercive field should be positive when the maximum remanent "
         "polarization is above 0."},
        {{"--density-of-dopants=0"}, "The density of dopants should be positive."},
        {{"--electrode-area=0"}, "The electrode area should be positive."},
        {{"--built-in-potential=0"}, "Built-in voltage at left side must be positive."},
        {{"--reverse-bias=-1"}, "Applied voltage must be higher."},
        {{"--temperature=0"}, "The measurement temperature in K should be positive."},
        {{"--temperature=-1"}, "The measurement temperature in K should be positive."},
        {{"--repeat=abc"}, "'abc' is not a valid integer value."},
        {{"--repeat=3000000000"}, "'3000000000' is not a valid integer value."},
        {{"--temperature=warm"}, "'warm' is not a valid floating point value."},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> withOutput = args;
        // Each case also names an output file. The empty folder afterwards shows the value was
        // refused before anything was written.
        withOutput.push_back("--output=" + (dir / "never").string());
        const Result result = Run(withOutput);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, message + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(CommandLine, TextsThatAreNotNumbersAreRejectedInEveryField) {
    const char* options[] = {
        "--thickness",          "--dielectric-constant", "--max-remanent-polarization",
        "--max-coercive-field", "--density-of-dopants",  "--electrode-area",
        "--built-in-potential", "--reverse-bias"};
    // The texts are empty, blank, a decimal comma, an unfinished exponent, a doubled sign, hex,
    // inf, nan and an overflowing exponent. Option and text are passed as separate arguments, so
    // "" reaches the tool as a real empty argument.
    const char* texts[] = {"", "  ", "1,5", "1e", "--1", "0x10", "inf", "nan", "1e99999"};
    for (const char* option : options) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(option) + " " + text);
            const Result result = Run({option, text, "-o", (dir / "never").string()});
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err,
                      "'" + std::string(text) + "' is not a valid floating point value.\n");
            EXPECT_TRUE(Files().empty());
        }
    }
}

TEST_F(CommandLine, SemiconductorRunWithTheRepeatCountRaisedToItsMinimum) {
    // A repeat of 5 is below the minimum, so the tool raises it. The printed voltage increment,
    // 0.0015, is larger than the 0.0005 printed for a repeat of 20000 in a later test.
    const Result result = Run({"--max-remanent-polarization", "0", "--max-coercive-field", "0",
                               "--repeat", "5", "--conduction-type", "n-type", "--reverse-bias",
                               "-0.5", "-o", (dir / "run.txt").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Maximum increment of Voltage  [V]: 0.0015\n"), std::string::npos)
        << result.out;
    // "run.txt" becomes "run.BB": the tool replaces the extension it is given rather than
    // appending one, and writes no other file.
    EXPECT_EQ(Files(), std::vector<std::string>{"run.BB"});
    const auto lines = Lines(Read(dir / "run.BB"));
    // The semiconductor header has 14 lines, because it lacks the two ferroelectric maxima. That
    // moves the conduction type to index 6 and the reverse bias to index 11, against 8 and 13 in
    // the default file.
    ASSERT_EQ(lines.size(), 14u + 999u);
    EXPECT_EQ(lines[0],
              "% Simulation of Band Bending in Schottky Barrier Diode using Semiconductor");
    EXPECT_EQ(lines[6], "% Conduction Type: n-type");
    EXPECT_EQ(lines[11], "% Reverse Bias Voltage [V]: -0.5");
    EXPECT_EQ(lines[13], "% Distance [nm]  Voltage [V]  Field [kV/cm]   ");
}

// A line break typed into the conduction type (or the file name) is written as a space: the file
// still has its 14 header lines and exactly 999 rows, as a program reading its data sees it.
TEST_F(CommandLine, ALineBreakInAHeaderTextForgesNoRow) {
    const Result result =
        Run({"--max-remanent-polarization", "0", "--max-coercive-field", "0", "--conduction-type",
             "n-type\n1 2 3\r4 5 6", "-o", (dir / "two\nlines").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string text = Read(dir / "two\nlines.BB");
    // Counts line breaks that are not part of a CRLF pair. An LF is bare at the start of the text
    // or after any character but CR; a CR is bare at the end or before any character but LF.
    std::size_t bareBreaks = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool bareLf = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        const bool bareCr = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
        bareBreaks += bareLf || bareCr ? 1 : 0;
    }
    EXPECT_EQ(bareBreaks, 0u);
    const auto lines = Lines(text);
    std::size_t header = 0;
    std::size_t rows = 0;
    for (const std::string& line : lines) {
        (line.rfind("% ", 0) == 0 ? header : rows) += 1;
    }
    EXPECT_EQ(header, 14u);
    EXPECT_EQ(rows, 999u);
    // Each break became one space: "n-type\n1 2 3\r4 5 6" reads "n-type 1 2 3 4 5 6".
    EXPECT_EQ(lines[6], "% Conduction Type: n-type 1 2 3 4 5 6");
    // Only the header shows the space. The file on disk keeps the LF in its name, as the Read
    // above shows.
    EXPECT_EQ(lines[2], "% File name: " + (dir / "two lines.BB").string());
}

TEST_F(CommandLine, ARepeatCountAboveTheMinimumShrinksTheSteps) {
    const Result result =
        Run({"--max-remanent-polarization=0", "--max-coercive-field=0", "--repeat=20000"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Maximum increment of Voltage  [V]: 0.0005\n"), std::string::npos)
        << result.out;
}

TEST_F(CommandLine, AnOutputThatCannotBeWrittenIsAnErrorNamingTheFile) {
    // The folder "missing" is never created, so opening the file fails. The message must name the
    // file with its ".BB" added.
    const std::string target = (dir / "missing" / "run").string();
    const Result result =
        Run({"--max-remanent-polarization=0", "--max-coercive-field=0", "-o", target});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(target + ".BB"), std::string::npos) << result.err;
    EXPECT_TRUE(Files().empty());
}

// Forcing the extension onto a name that ends in a folder would write the hidden file ".BB" into
// that folder; such names are refused before the run.
TEST_F(CommandLine, AnOutputThatNamesAFolderIsRefusedBeforeTheRun) {
    fs::create_directory(dir / "sub");
    // Each case pairs an output name with the working directory to run in; an empty path keeps the
    // test's own. "." and "sub/" are relative to dir, and "sub/.." names dir itself.
    const std::pair<std::string, fs::path> cases[] = {
        {".", dir},
        {"sub/", dir},
        {dir.string() + "/", {}},
        {(dir / "sub").string(), {}},
        {(dir / "sub").string() + "/.", {}},
        {(dir / "sub").string() + "/..", {}},
    };
    for (const auto& [output, workingDirectory] : cases) {
        SCOPED_TRACE(output);
        const Result result =
            Run({"--max-remanent-polarization=0", "--max-coercive-field=0", "-o", output},
                workingDirectory);
        EXPECT_EQ(result.exitCode, 1);
        // The message quotes the name exactly as typed, without the ".BB" the tool would have
        // added.
        EXPECT_EQ(result.err,
                  "Cannot create file " + output + " (it names a folder, not a file)\n");
        EXPECT_EQ(result.out, "");
        // Only "sub" remains, and it stays empty, so no hidden ".BB" was made in either folder.
        EXPECT_EQ(Files(), std::vector<std::string>{"sub"});
        EXPECT_TRUE(fs::is_empty(dir / "sub"));
    }
}

TEST_F(CommandLine, ANameAsLongAsTheSystemAllowsIsWritten) {
    // 245 characters and the extension: the temporary file beside it must not need more.
    const std::string name(245, 'r');
    const Result result = Run(
        {"--max-remanent-polarization=0", "--max-coercive-field=0", "-o", (dir / name).string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Exactly one entry, so no temporary file is left next to the result.
    EXPECT_EQ(Files(), std::vector<std::string>{name + ".BB"});
    EXPECT_EQ(Lines(Read(dir / (name + ".BB"))).size(), 14u + 999u);
}

TEST_F(CommandLine, ALinkToAFileNotYetWrittenKeepsPointingThere) {
    fs::create_directory(dir / "results");
    // A relative link whose target does not exist yet. Its text is resolved against the link's own
    // folder, giving dir/results/run.BB.
    fs::create_symlink("results/run.BB", dir / "latest.BB");
    const Result result = Run({"--max-remanent-polarization=0", "--max-coercive-field=0", "-o",
                               (dir / "latest.BB").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The link is still a link with the same text, and the data appears at its target. The tool
    // wrote through the link instead of replacing it with a file.
    EXPECT_TRUE(fs::is_symlink(dir / "latest.BB"));
    EXPECT_EQ(fs::read_symlink(dir / "latest.BB"), "results/run.BB");
    EXPECT_EQ(Lines(Read(dir / "results" / "run.BB")).size(), 14u + 999u);
}

// Zero remanent polarization and zero coercive field make the tool treat the layer as an ordinary
// semiconductor, as the title line checked earlier shows.
const std::vector<std::string> kSemiconductor = {"--max-remanent-polarization", "0",
                                                 "--max-coercive-field", "0"};

// Takes the extra options by value and puts the semiconductor options in front of them.
std::vector<std::string> Semiconductor(std::vector<std::string> more) {
    more.insert(more.begin(), kSemiconductor.begin(), kSemiconductor.end());
    return more;
}

// PATH_MAX counts the terminating NUL: a path one byte shorter is written, although the
// temporary file beside it has a longer name.
TEST_F(CommandLine, APathAsLongAsTheSystemAllowsIsWritten) {
    fs::path folder = dir;
    // Adds 200-character folders while one more of them, a separator and a file name of at least
    // 100 characters still fit in PATH_MAX - 1. With PATH_MAX 4096 and the 27-character dir, this
    // adds 19 folders and reaches 3846 characters, which leaves a 245-character name plus ".BB".
    while (folder.string().size() + 1 + 200 + 1 + 100 <= PATH_MAX - 1) {
        folder /= std::string(200, 'f');
        ASSERT_TRUE(fs::create_directory(folder));
    }
    // The file name takes whatever is left: PATH_MAX - 1, minus the folder, minus the separator,
    // minus 3 for ".BB".
    const std::string path =
        (folder / (std::string(PATH_MAX - 1 - folder.string().size() - 1 - 3, 'r') + ".BB"))
            .string();
    ASSERT_EQ(path.size(), static_cast<std::size_t>(PATH_MAX - 1));
    const Result result = Run(Semiconductor({"-o", path}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Lines(Read(path)).size(), 14u + 999u);
    // The deepest folder ends up holding only the result, so no temporary file is left there.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// Every output name is checked before the run: a bad one is refused with one message naming it,
// no solve starts (no report line), and no file is written, not even a good one named beside it.
TEST_F(CommandLine, ABadOutputNameIsRefusedBeforeTheRunAndNothingIsWritten) {
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "locked");
    // The superuser may write into any folder, so the locked case only counts when run as nobody.
    // dir is opened to everyone for that; otherwise 0755 keeps it the test's own.
    const bool root = geteuid() == 0;
    // As the superuser the tool runs as "nobody", which must be able to write the good files.
    ASSERT_EQ(chmod(dir.c_str(), root ? 0777 : 0755), 0);
    // Mode 0555 lets a user other than the superuser list and enter "locked" but not create
    // anything in it.
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
    const std::string d = dir.string();
    const std::string good = d + "/good";
    // A single 260-character name component, 256 'n' plus ".csv", which the system refuses as too
    // long.
    const std::string tooLong = d + "/" + std::string(256, 'n') + ".csv";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
        // Only the locked case sets this, and only when the test runs as the superuser.
        bool asNobody = false;
    };
    // Every case pairs a bad name with a good one. The good file must not appear either, which
    // shows all names are checked before anything is written. The two same-file cases show the
    // names are compared after resolving "sub/.." and "./". Since -o adds ".BB" and --profile-csv
    // keeps its name, "run" and "run.BB" collide.
    const Case cases[] = {
        {"missing folder",
         {"-o", d + "/missing/run", "--profile-csv", good + ".csv"},
         "Cannot create file " + d + "/missing/run.BB (No such file or directory)"},
        {"folder that takes no new file",
         {"-o", good, "--profile-csv", d + "/locked/profiles.csv"},
         "Cannot create file " + d + "/locked/profiles.csv (Permission denied)",
         root},
        {"device",
         {"-o", good, "--profile-csv", "/dev/full"},
         "Cannot create file /dev/full (not a regular file)"},
        {"folder",
         {"-o", good, "--profile-csv", d + "/sub"},
         "Cannot create file " + d + "/sub (it names a folder, not a file)"},
        {"the same file for the band-bending file and the profiles",
         {"-o", d + "/run", "--profile-csv", d + "/sub/../run.BB"},
         "Cannot create file " + d + "/sub/../run.BB (it is also the output " + d + "/run.BB)"},
        {"the same file for the profiles and the sweep",
         {"--profile-csv", d + "/both.csv", "--cv-to", "0.01", "--cv-output", d + "/./both.csv"},
         "Cannot create file " + d + "/./both.csv (it is also the output " + d + "/both.csv)"},
        {"empty band-bending name",
         {"-o", "", "--profile-csv", good + ".csv"},
         "Cannot create file: no file name was given."},
        {"empty sweep name",
         {"-o", good, "--cv-to", "0.01", "--cv-output", ""},
         "Cannot create file: no file name was given."},
        {"too long",
         {"-o", good, "--profile-csv", tooLong},
         "Cannot create file " + tooLong + " (File name too long)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = Run(Semiconductor(c.args), {}, c.asNobody);
        EXPECT_EQ(result.exitCode, 1) << "126 or 127: the tool could not be started as nobody";
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(result.out, "");
        auto files = Files();
        std::sort(files.begin(), files.end());
        // Only the fixture's two folders remain, both still empty.
        EXPECT_EQ(files, (std::vector<std::string>{"locked", "sub"}));
        EXPECT_TRUE(fs::is_empty(dir / "sub"));
        EXPECT_TRUE(fs::is_empty(dir / "locked"));
        // Clears anything a failed case did write, so one failure does not make every later case
        // fail too.
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename() != "sub" && entry.path().filename() != "locked") {
                fs::remove_all(entry.path());
            }
        }
    }
}

TEST_F(CommandLine, AConvergingRelaxationSaysSoAfterItsSweepCount) {
    // No output file is named, yet the report is still printed. Its exact sweep count and residual
    // are fixed numbers, so any change to the relaxation changes this text.
    const Result result = Run(kSemiconductor);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("\nMesh points: 1000\nSweeps: 3166\nRelaxation converged after "
                              "3166 sweeps; residual 4.98523E-8 V.\n"),
              std::string::npos)
        << result.out;
}

// The tool's profiles against the same static run made here: every value of every mesh point,
// the last one included, reads back to the bits of the model's profile in display units (the
// field as E = -dV/dx), in both solvers and both of the converged solve's models.
TEST_F(CommandLine, TheProfileCsvHoldsEveryMeshPointAtFullPrecision) {
    struct Case {
        const char* solver;
        const char* discretization;
        std::size_t points;
    };
    // The point counts follow the solver: relaxation uses 1000 points, the converged solve on the
    // accurate model 1001, and on the relaxation model 1000.
    for (const Case& c : {Case{"relaxation", "accurate", 1000}, Case{"newton", "accurate", 1001},
                          Case{"newton", "relaxation", 1000}}) {
        const char* solver = c.solver;
        SCOPED_TRACE(std::string(solver) + " " + c.discretization);
        const std::string csv = (dir / "profiles.csv").string();
        const Result result = Run(
            Semiconductor({"--conduction-type", "n-type", "--reverse-bias", "0.5", "--solver",
                           solver, "--discretization", c.discretization, "--profile-csv", csv}));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("Written: " + csv + "\n"), std::string::npos) << result.out;

        // The same static run, made in this process. Its conditions and panel texts must match the
        // tool's defaults and the options passed above, or the bits would differ.
        Simulation model;
        StoreStartupConditions(model);
        model.SetRepeatOfCalculation(FlooredRepeatOfCalculation("10000"));
        model.SetMeasurementTemperature(300);
        ParameterTexts texts;
        texts.MaxRemanentPolarization = "0";
        texts.MaxCoerciveField = "0";
        texts.ConductionType = "n-type";
        texts.AppliedVoltage = "0.5";
        // Outlets that drop all chart and label output, fail the test on any reported error, and
        // solve with the solver the case names.
        class Quiet final : public StaticRunOutlets {
        public:
            Quiet(bool newton, const char* discretization)
                : newton_(newton), discretization_(discretization) {}
            void ReportError(const std::string& message) override { ADD_FAILURE() << message; }
            void SetConditionLabels(const std::string&, const std::string&,
                                    const std::string&) override {}
            void EnterBusy() override {}
            void LeaveBusy() override {}
            void ClearPlot(PlotChart) override {}
            void AddPoint(PlotChart, double, double) override {}
            void Solve(Simulation& m, ProgressReport& progress) override {
                if (newton_) {
                    ConvergedSettings settings;
                    // discretization_ is a std::string, so this compares text rather than
                    // pointers. Only "relaxation" changes the converged solve's model; any other
                    // text keeps the default settings.
                    if (discretization_ == "relaxation") {
                        settings.discretization = Discretization::Relaxation;
                    }
                    SolveConverged(m, progress, settings);
                } else {
                    m.CalculateBandBending(progress);
                }
            }

        private:
            bool newton_;
            std::string discretization_;
        } outlets(std::string(solver) == "newton", c.discretization);
        SilentProgress silent;
        ASSERT_TRUE(RunStaticCharacteristics(model, texts, outlets, silent));

        std::string header;
        std::vector<std::string> comments;
        const auto rows = CsvRows(Read(csv), &header, &comments);
        EXPECT_EQ(header,
                  "distance [nm],voltage [V],E = -dV/dx [kV/cm],remanent polarization "
                  "[microC/cm^2],E limited to the coercive field [kV/cm]");
        ASSERT_GE(comments.size(), 12u);
        // Examples of the expected line: "solver: relaxation (1000 points)" and "solver: converged
        // (Newton), accurate model, 1001 points".
        EXPECT_EQ(comments[10],
                  "solver: " +
                      std::string(c.solver == std::string("relaxation") ? "relaxation ("
                                                                        : "converged (Newton), ") +
                      (c.solver == std::string("relaxation")
                           ? ""
                           : std::string(c.discretization) + " model, ") +
                      std::to_string(c.points) + " points" +
                      (c.solver == std::string("relaxation") ? ")" : ""));
        ASSERT_EQ(rows.size(), c.points);
        // The factors turn metres into nm (1e9), V/m into kV/cm (1e-5) and C/m^2 into microC/cm^2
        // (100). Both field columns flip sign, because the file holds E = -dV/dx.
        const long double kilo = static_cast<long double>(1e-5);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(rows[i].size(), 5u);
            // SameBits compares the exact representation, so the CSV must carry enough digits to
            // read back to the model's long double values.
            EXPECT_TRUE(SameBits(ReadReal(rows[i][0]), model.Distance[i] * 1e9L));
            EXPECT_TRUE(SameBits(ReadReal(rows[i][1]), model.Voltage[i]));
            EXPECT_TRUE(SameBits(ReadReal(rows[i][2]), -model.Field[i] * kilo));
            EXPECT_TRUE(SameBits(ReadReal(rows[i][3]), model.RemanentPolarization[i] * 100.0L));
            EXPECT_TRUE(SameBits(ReadReal(rows[i][4]), -model.CoerciveField[i] * kilo));
        }
    }
}

TEST_F(CommandLine, BadSolversAndVoltageStepsPrintAMessageAndWriteNothing) {
    // "Newton" with a capital is refused: the solver names are compared exactly. "-0.0E3" is still
    // zero. 2 V in steps of 1e-5 V gives 200000 steps, and with both ends that makes 200001
    // points, over the 100000 limit.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--solver", "gauss"}, "The solver should be relaxation or newton."},
        {{"--solver", "Newton"}, "The solver should be relaxation or newton."},
        {{"--cv-to", "1", "--voltage-step", "0"},
         "The voltage step of the C-V sweep should not be 0."},
        {{"--cv-to", "1", "--voltage-step", "-0.0E3"},
         "The voltage step of the C-V sweep should not be 0."},
        {{"--cv-to", "1", "--voltage-step", "abc"}, "'abc' is not a valid floating point value."},
        {{"--cv-to", "1", "--voltage-step", ""}, "'' is not a valid floating point value."},
        {{"--cv-to", "1V"}, "'1V' is not a valid floating point value."},
        // The sweep's end must leave a barrier, as the panel's reverse bias must, and the sweep
        // is bounded: the same checks and words as the window's.
        {{"--cv-to", "-1"}, "Applied voltage must be higher."},
        {{"--cv-to", "2", "--voltage-step", "1e-5"},
         "The C-V sweep would have 200001 bias points; at most 100000 are allowed: use a larger "
         "increment of applied voltage."},
        {{"--discretization", "fine"}, "The discretization should be accurate or relaxation."},
        {{"--mesh-points", "4"}, "The mesh points should be between 5 and 1000001."},
        {{"--mesh-points", "1e3"}, "'1e3' is not a valid integer value."},
        {{"--cv-to", "1", "--fit-from", "x"}, "'x' is not a valid floating point value."},
    };
    for (const auto& [args, message] : cases) {
        // The trace shows the option, its value and, in longer cases, the third option.
        SCOPED_TRACE(args[0] + " " + args[1] + (args.size() > 3 ? " " + args[3] : ""));
        std::vector<std::string> all = args;
        // Both file options share one path. -o adds ".BB" to it and --profile-csv does not, so
        // these are two different files. --cv-output is added only to sweeping cases, because
        // without --cv-to it is refused for a reason of its own.
        for (const char* file : {"-o", "--profile-csv"}) {
            all.push_back(file);
            all.push_back((dir / "never").string());
        }
        if (args[0] == "--cv-to") {
            all.push_back("--cv-output");
            all.push_back((dir / "never.csv").string());
        }
        const Result result = Run(all);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, message + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(Files().empty());
    }
}

// Whatever CLI11 finds wrong with the command line, the tool exits with 1 after its message.
TEST_F(CommandLine, ACommandLineThatCannotBeParsedExitsWithOne) {
    // The cases are a value missing, an unknown option, a stray word, an extra word after a value,
    // and two sweep options without --cv-to.
    const std::vector<std::string> cases[] = {
        {"--thickness"},           {"--no-such-option"},    {"stray"},
        {"--thickness", "1", "2"}, {"--voltage-step", "1"}, {"--cv-output", "cv.csv"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        // First: "--thickness" last on the line has no value.
        std::vector<std::string> all = {"--output=" + (dir / "never").string()};
        all.insert(all.end(), args.begin(), args.end());
        const Result result = Run(all);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err, "");
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(CommandLine, SweepOptionsWithoutTheSweepAreRefused) {
    for (const char* option : {"--voltage-step", "--cv-output", "--fit-from", "--fit-to"}) {
        SCOPED_TRACE(option);
        const Result result = Run({option, "1", "-o", (dir / "never").string()});
        // Only a nonzero exit is required here; the message must name --cv-to.
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.err.find(std::string(option) + " requires --cv-to"), std::string::npos)
            << result.err;
        EXPECT_TRUE(Files().empty());
    }
}

// A doping so extreme that the converged solve cannot reach its tolerance: the message names the
// residual, the exit code is 1 and no file is written, whether the solve or a sweep was asked for.
TEST_F(CommandLine, ANewtonFailureNamesItsResidualAndWritesNothing) {
    // The same failing solve is tried alone, with a sweep to standard output, and with a sweep to
    // a file. None of them may leave any file behind.
    const std::vector<std::vector<std::string>> cases = {
        {"--solver", "newton"},
        {"--solver", "newton", "--cv-to", "0.1"},
        {"--solver", "newton", "--cv-to", "0.1", "--cv-output", (dir / "cv.csv").string()},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size());
        std::vector<std::string> all = {"--max-remanent-polarization", "0",
                                        "--max-coercive-field",        "0",
                                        "--density-of-dopants",        "1E27"};
        all.insert(all.end(), args.begin(), args.end());
        for (const char* file : {"-o", "--profile-csv"}) {
            all.push_back(file);
            all.push_back((dir / "never").string());
        }
        const Result result = Run(all);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("residual"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(Files().empty());
    }
}

// A small sweep of an ordinary semiconductor, up and down in bias, to standard output and to a
// file.
TEST_F(CommandLine, ACapacitanceVoltageSweepWritesOneRowPerBiasAndTheFit) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<long double> biases;
        bool toFile;
    };
    const std::string csv = (dir / "cv.csv").string();
    // The sweep goes up from 0 to 0.1, comes down from a reverse bias of 0.1 to 0 with a negative
    // step, and runs to 0.02 with the default step. That the last gives three points shows the
    // default step is 0.01.
    const Case cases[] = {
        {"up to stdout", {"--cv-to", "0.1", "--voltage-step", "0.05"}, {0, 0.05L, 0.1L}, false},
        {"down with a negative step, to a file",
         {"--reverse-bias", "0.1", "--cv-to", "0", "--voltage-step", "-0.05", "--cv-output", csv},
         {0.1L, 0.05L, 0},
         true},
        {"the default step", {"--cv-to", "0.02"}, {0, 0.01L, 0.02L}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = Run(Semiconductor(c.args));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // With the table on standard output, the report goes to the error stream.
        const std::string& report = c.toFile ? result.out : result.err;
        // The table is read from the file when one is named, and otherwise from standard output.
        const std::string table = c.toFile ? Read(csv) : result.out;
        EXPECT_NE(report.find("Mesh points: 1000\n"), std::string::npos) << report;
        // The static run at the start bias relaxes first (3166 sweeps at 0 V), then the sweep,
        // which starts from a cold converged solve of its own.
        EXPECT_NE(report.find("Relaxation converged after "), std::string::npos) << report;
        EXPECT_NE(
            report.find("\nC-V sweep of " + std::to_string(c.biases.size()) + " points from "),
            std::string::npos)
            << report;
        EXPECT_NE(report.find("(converged (Newton), accurate model, 1001 points): "),
                  std::string::npos)
            << report;
        if (c.toFile) {
            EXPECT_NE(report.find("Written: " + csv + "\n"), std::string::npos) << report;
        }
        const std::string density =
            Between(report, ": density of dopants ", " cm^-3, apparent built-in potential ");
        // The built-in potential is found after the density text itself, so it cannot pick up some
        // earlier "cm^-3".
        const std::string builtIn =
            Between(report, density + " cm^-3, apparent built-in potential ", " V; ");
        // The default layer: 5E18 cm^-3 under a built-in potential of 1 V.
        EXPECT_NEAR(Number(density) / 5e18, 1, 0.02) << report;
        EXPECT_NEAR(Number(builtIn), 1, 0.05) << report;

        std::string header;
        std::vector<std::string> comments;
        const auto rows = CsvRows(table, &header, &comments);
        EXPECT_EQ(header,
                  "reverse bias [V],capacitance [pF],1/C^2 [F^-2],contact charge [microC/cm^2],"
                  "capacitance width [nm],depletion edge [nm],depleted through,"
                  "contact field E = -dV/dx [kV/cm],capacitance error estimate [pF],"
                  "Newton iterations,residual [V]");
        // The file carries the fit.
        ASSERT_FALSE(comments.empty());
        EXPECT_EQ(comments.back().rfind("Mott-Schottky fit over ", 0), 0u) << comments.back();
        ASSERT_EQ(rows.size(), c.biases.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(rows[i].size(), 11u);
            EXPECT_NEAR(static_cast<double>(ReadReal(rows[i][0])), static_cast<double>(c.biases[i]),
                        1e-12);
            const long double picofarad = ReadReal(rows[i][1]);
            EXPECT_GT(picofarad, 0);
            const long double farad = picofarad * 1e-12L;
            // Column 2 is 1/C^2 in F^-2, so multiplying it by C^2 in farads must give 1.
            EXPECT_NEAR(static_cast<double>(ReadReal(rows[i][2]) * farad * farad), 1, 1e-12);
            // Depletion width eps A / C, eps = 100 eps0, A = 1 mm^2, in nm.
            EXPECT_NEAR(static_cast<double>(ReadReal(rows[i][4]) * 1e-9L * farad /
                                            (100 * 8.854e-12L * 1e-6L)),
                        1, 1e-9);
            // No bias in these small sweeps depletes the default 1000 nm layer through.
            EXPECT_EQ(rows[i][6], "0");
            EXPECT_GT(ReadReal(rows[i][7]), 0);  // E = -dV/dx > 0: the potential falls (p-type)
            // The capacitance's error estimate stays below 1e-4 of the capacitance itself.
            EXPECT_LT(std::fabs(ReadReal(rows[i][8]) / picofarad), 1e-4L);
            EXPECT_GE(std::stoll(rows[i][9]), 0);
            // The converged solve's residual stays at or below 1e-12 V at every bias.
            EXPECT_LE(ReadReal(rows[i][10]), 1e-12L);
        }
        // A larger reverse bias widens the depletion layer: the capacitance falls.
        const bool up = c.biases.back() > c.biases.front();
        // In the downward case the expected result is false: the first row, at 0.1 V, holds the
        // smaller capacitance.
        EXPECT_EQ(ReadReal(rows.back()[1]) < ReadReal(rows.front()[1]), up);
    }
}

// A step larger than the span, even a million times larger, gives the two ends.
TEST_F(CommandLine, AVoltageStepLargerThanTheSpanSweepsTheTwoEnds) {
    // A span of 1e-9 V with a step of 1000 V: the sweep still gives both ends and nothing beyond
    // them.
    const Result result = Run(Semiconductor({"--cv-to", "1e-9", "--voltage-step", "1000"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string header;
    const auto rows = CsvRows(result.out, &header);
    ASSERT_EQ(rows.size(), 2u) << result.out;
    // Both ends read back exactly, with no rounding from the step arithmetic.
    EXPECT_EQ(ReadReal(rows[0][0]), 0);
    EXPECT_EQ(ReadReal(rows[1][0]), 1e-9L);
}

TEST_F(CommandLine, TheNewtonSolverPrintsItsOutcomeInsteadOfASweepCount) {
    const Result result = Run(Semiconductor({"--solver", "newton", "-o", (dir / "run").string()}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The converged solve prints 0.001 here, where the relaxation of a semiconductor with a raised
    // repeat prints 0.0015.
    EXPECT_NE(result.out.find("Maximum increment of Voltage  [V]: 0.001\n"), std::string::npos);
    EXPECT_EQ(result.out.find("Sweeps:"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Relaxation"), std::string::npos) << result.out;
    // Lines are split at '\n' alone, because this report is compared line by line without the CRLF
    // the band-bending file uses.
    const auto lines = Split(result.out, '\n');
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[3], "Mesh points: 1001");
    EXPECT_EQ(lines[4].rfind("Newton solve (accurate model, 1001 points) converged after ", 0), 0u)
        << lines[4];
    EXPECT_NE(lines[4].find("; estimated discretization error of the contact charge "),
              std::string::npos)
        << lines[4];
    EXPECT_EQ(Files(), std::vector<std::string>{"run.BB"});

    // --mesh-points changes the count both in the report's mesh line and in the solve's own line.
    const Result finer = Run(Semiconductor({"--solver", "newton", "--mesh-points", "2001"}));
    ASSERT_EQ(finer.exitCode, 0) << finer.err;
    EXPECT_NE(finer.out.find("\nMesh points: 2001\nNewton solve (accurate model, 2001 points) "),
              std::string::npos)
        << finer.out;
    const Result relaxation =
        Run(Semiconductor({"--solver", "newton", "--discretization", "relaxation"}));
    ASSERT_EQ(relaxation.exitCode, 0) << relaxation.err;
    EXPECT_NE(relaxation.out.find("\nMesh points: 1000\nNewton solve (relaxation model, 1000 "
                                  "points) converged after "),
              std::string::npos)
        << relaxation.out;
}

// The sweep is the result: where the Mott-Schottky fit cannot be made (1/C^2 falls with the
// reverse bias in a layer thinner than a cell's depletion, here a 10 nm layer at 1e10 cm^-3), or
// may mislead (a layer depleted through), the files are written all the same, the report names
// the cause on the error stream as a warning, and the tool exits with 0.
TEST_F(CommandLine, ASweepWhoseFitFailsIsWrittenWithAWarning) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* warning;
    };
    const std::string csv = (dir / "cv.csv").string();
    // In the first case, 0 to 2 V in steps of 0.5 gives 0, 0.5, 1, 1.5 and 2 V, the "5 of the 5"
    // points the warning names. A --cv-to of 0 gives a single bias. A fit starting at 1 V finds
    // only biases up to 0.1 V and so has none in its range.
    const Case cases[] = {
        {"no fit",
         {"--thickness", "100", "--density-of-dopants", "1e14", "--cv-to", "2", "--voltage-step",
          "0.5"},
         "Warning: The layer is depleted through at 5 of the 5 fitted points (from 0 V): there "
         "1/C^2 no longer measures the doping; fit below that bias.\n"},
        {"one point",
         {"--cv-to", "0"},
         "Warning: The Mott-Schottky fit needs at least two different reverse biases.\n"},
        {"an empty range",
         {"--cv-to", "0.1", "--voltage-step", "0.05", "--fit-from", "1"},
         "Warning: The Mott-Schottky fit needs at least two different reverse biases within its "
         "range.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back("--cv-output");
        args.push_back(csv);
        // Each case also writes its table to a file, so the table is written even when the fit
        // warns.
        const Result result = Run(Semiconductor(args));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
        std::string header;
        EXPECT_FALSE(CsvRows(Read(csv), &header).empty());
        EXPECT_NE(result.out.find("Written: " + csv), std::string::npos) << result.out;
    }
}

// A fit over a range takes the points within it, and says which.
TEST_F(CommandLine, TheFitTakesTheRangeItIsGiven) {
    // From 0 to 1 in steps of 0.1 gives 11 biases. Of these, 0.2, 0.3, 0.4, 0.5 and 0.6 lie in the
    // range, which makes the 5 points the report names.
    const Result result = Run(Semiconductor(
        {"--cv-to", "1", "--voltage-step", "0.1", "--fit-from", "0.2", "--fit-to", "0.6"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With the table on standard output, the fit's line is looked for on the error stream.
    EXPECT_NE(result.err.find("\nMott-Schottky fit over 5 points from 0.2 V to 0.6 V: density of "
                              "dopants 5"),
              std::string::npos)
        << result.err;
}

TEST_F(CommandLine, HelpNamesEveryOption) {
    // --help exits with 0, and every option must appear by name on standard output.
    const Result result = Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* option : {"--thickness",
                               "--dielectric-constant",
                               "--max-remanent-polarization",
                               "--max-coercive-field",
                               "--conduction-type",
                               "--density-of-dopants",
                               "--electrode-area",
                               "--built-in-potential",
                               "--reverse-bias",
                               "--temperature",
                               "--repeat",
                               "--output",
                               "--solver",
                               "--discretization",
                               "--mesh-points",
                               "--profile-csv",
                               "--cv-to",
                               "--voltage-step",
                               "--fit-from",
                               "--fit-to",
                               "--cv-output"}) {
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
