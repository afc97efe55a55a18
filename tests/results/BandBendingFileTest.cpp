/*
 * Tests the band-bending text file and saving it to disk. SmallModel builds a four-point
 * Simulation by hand. BandBendingText's output is compared byte for byte, split with Lines, or
 * parsed back through ReadRows as a reader of the data would. The SaveBandBending fixture gives
 * each test a fresh temporary directory and drives Simulation::SaveBandBending against existing
 * files, links, permissions, missing paths and a size limit that stops the write partway. Only the
 * first N-1 mesh points become rows, so a one-point model writes the header alone.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Simulation.h"
#include "results/BandBendingFile.h"
#include "service/Conditions.h"
#include "support/CommaLocale.h"

namespace fs = std::filesystem;

namespace {

// A four-point model a reader can check by hand; its third row is the worked example of the
// file's format (2 nm, 0.99876543 V, -12.3456789 kV/cm, -10 microC/cm^2, -12.3456789 kV/cm).
Simulation SmallModel(bool ferroelectric) {
    Simulation m;
    // Startup conditions fill every setting not set here; for example, the header's temperature of
    // 300 comes from them.
    StoreStartupConditions(m);
    m.SetThickness(4);
    m.SetDielectricConstant(100);
    m.SetMaxRemanentPolarization(ferroelectric ? 10 : 0);
    m.SetMaxCoerciveField(100);
    m.SetConductionType("p-type");
    m.SetDensityOfDopants(5e18L);
    m.SetElectrodeArea(1);
    m.SetBuiltInPotential(1);
    m.SetAppliedVoltage(0);
    m.FileName = "/data/sample.BB";
    m.NumberOfPoints = 4;
    // Profiles are in SI units and the file converts them. Distance 2e-9 m is written as "2" nm.
    // Field -1e6 V/m becomes -10 kV/cm (divided by 1e5), and polarization 0.00001 C/m^2 becomes
    // 0.001 microC/cm^2 (multiplied by 100). The fourth point's 7s never reach the file.
    m.Distance = {0, 1e-9L, 2e-9L, 3e-9L};
    m.Voltage = {1, 0.5L, 0.99876543L, 0};
    m.Field = {-1e6L, 1500000.0L, -1234567.89L, 7};
    m.RemanentPolarization = {0.1L, 0.00001L, -0.1L, 7};
    m.CoerciveField = {-1e7L, 0, -1234567.89L, 7};
    return m;
}

// Every line ends in CR LF, and the column-heading line ends in three spaces before it.
const char* const kFerroelectricHeader =
    "% Simulation of Band Bending in Schottky Barrier Diode using Ferroelectric Semiconductor\r\n"
    "% Version Information: 1.1 (2003/7/1)\r\n"
    "% File name: /data/sample.BB\r\n"
    "% Conditions of Ferroelectric Semiconductor\r\n"
    "% Thickness [nm]: 4\r\n"
    "% Dielectric Constant: 100\r\n"
    "% Maximum Remanent Polarization [microC/cm^2]: 10\r\n"
    "% Maximum Coercive Field [kV/cm]: 100\r\n"
    "% Conduction Type: p-type\r\n"
    "% Density of Dopants [cm^-3]: 5E18\r\n"
    "% Conditions of Schottky Barrier Diode\r\n"
    "% Electrode Area [mm^2]: 1\r\n"
    "% Built-in Potential [V]: 1\r\n"
    "% Reverse Bias Voltage [V]: 0\r\n"
    "% Temperature [A]: 300\r\n"
    "% Distance [nm]  Voltage [V]  Field [kV/cm]  Remanent Polarization [microC/cm^2]  "
    "CoerciveField [kV/cm]   \r\n";

// Rows separate their values with runs of spaces, and the values go through StreamReal's six
// significant digits. For example, -1234567.89 V/m becomes -12.3457 kV/cm. Four points give three
// rows.
TEST(BandBendingText, FerroelectricVariantByteForByte) {
    const std::string expected =
        std::string(kFerroelectricHeader) +
        "0                 1               -10               10              -100\r\n"
        "1                 0.5               15               0.001              0\r\n"
        "2                 0.998765               -12.3457               -10              "
        "-12.3457\r\n";
    EXPECT_EQ(BandBendingText(SmallModel(true)), expected);
}

// With a maximum remanent polarization of 0, the header loses its two ferroelectric lines and each
// row keeps only three columns.
TEST(BandBendingText, SemiconductorVariantByteForByte) {
    // A coercive field without a remanent polarization still gives the semiconductor variant.
    const std::string expected =
        "% Simulation of Band Bending in Schottky Barrier Diode using Semiconductor\r\n"
        "% Version Information: 1.1 (2003/7/1)\r\n"
        "% File name: /data/sample.BB\r\n"
        "% Conditions of Semiconductor\r\n"
        "% Thickness [nm]: 4\r\n"
        "% Dielectric Constant: 100\r\n"
        "% Conduction Type: p-type\r\n"
        "% Density of Dopants [cm^-3]: 5E18\r\n"
        "% Conditions of Schottky Barrier Diode\r\n"
        "% Electrode Area [mm^2]: 1\r\n"
        "% Built-in Potential [V]: 1\r\n"
        "% Reverse Bias Voltage [V]: 0\r\n"
        "% Temperature [A]: 300\r\n"
        "% Distance [nm]  Voltage [V]  Field [kV/cm]   \r\n"
        "0                 1               -10\r\n"
        "1                 0.5               15\r\n"
        "2                 0.998765               -12.3457\r\n";
    EXPECT_EQ(BandBendingText(SmallModel(false)), expected);
}

// Only CR LF splits the text; a lone CR or LF stays inside a line. A final CR LF adds no empty
// entry, because the loop stops once start reaches the end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {  // a last line without its line end
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(BandBendingText, HeaderValuesInTheGeneralFormat) {
    struct Case {
        // Capture-less lambdas convert to this plain function pointer.
        void (*set)(Simulation&);
        // The 0-based index of the header line to check; 11, for example, is the electrode-area
        // line.
        std::size_t line;
        const char* text;
    };
    const Case cases[] = {
        {[](Simulation& m) { m.SetElectrodeArea(0.00001L); }, 11, "% Electrode Area [mm^2]: 1E-5"},
        {[](Simulation& m) { m.SetElectrodeArea(0.0001L); }, 11, "% Electrode Area [mm^2]: 0.0001"},
        {[](Simulation& m) { m.SetAppliedVoltage(-0.5L); }, 13, "% Reverse Bias Voltage [V]: -0.5"},
        {[](Simulation& m) { m.SetMeasurementTemperature(77.5L); }, 14, "% Temperature [A]: 77.5"},
        {[](Simulation& m) { m.SetThickness(1e16L); }, 4, "% Thickness [nm]: 1E16"},
        {[](Simulation& m) { m.SetConductionType("n-type"); }, 8, "% Conduction Type: n-type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Simulation m = SmallModel(true);
        c.set(m);
        const auto lines = Lines(BandBendingText(m));
        // This assertion makes sure the line exists before it is indexed.
        ASSERT_GT(lines.size(), c.line);
        EXPECT_EQ(lines[c.line], c.text);
    }
}

TEST(BandBendingText, RowsForAllButTheLastPointAndLargeDistancesInExponentForm) {
    Simulation m = SmallModel(false);
    m.Distance = {0, 1e-3L, 2e-3L, 3e-3L};
    const auto lines = Lines(BandBendingText(m));
    // The semiconductor header is 14 lines long, so lines[14] is the first row and lines[15] is
    // the row for distance 1e-3 m.
    ASSERT_EQ(lines.size(), 14u + 3u);
    // 1e-3 m is 1e6 nm, which StreamReal writes as "1e+06".
    EXPECT_EQ(lines[15].substr(0, 6), "1e+06 ");

    Simulation one = SmallModel(true);
    one.Distance.resize(1);
    one.Voltage.resize(1);
    one.Field.resize(1);
    one.RemanentPolarization.resize(1);
    one.CoerciveField.resize(1);
    // With one point, there are N-1 = 0 rows, so the text is exactly the header.
    EXPECT_EQ(BandBendingText(one), kFerroelectricHeader);
}

// A model with startup conditions but no solved profiles must throw SaveError rather than return a
// header-only text.
TEST(BandBendingText, RefusesAModelWithNothingSolved) {
    Simulation m;
    StoreStartupConditions(m);
    m.FileName = "/data/never.BB";
    try {
        BandBendingText(m);
        ADD_FAILURE() << "wrote a file without rows";
    } catch (const SaveError& error) {
        EXPECT_NE(std::string(error.what()).find("run the simulation first"), std::string::npos);
    }
}

// Reads a band-bending text back as a program reading data would: line by line, CR LF only, the
// "% " lines as header and every other line as one row of numbers.
struct ReadBack {
    std::vector<std::string> header;
    std::vector<std::vector<double>> rows;
    // This is cleared if any CR lacks a following LF, or any LF lacks a preceding CR.
    bool onlyCrLf = true;
};

ReadBack ReadRows(const std::string& text) {
    ReadBack back;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool cr = text[i] == '\r';
        const bool lf = text[i] == '\n';
        if ((cr && (i + 1 == text.size() || text[i + 1] != '\n')) ||
            (lf && (i == 0 || text[i - 1] != '\r'))) {
            back.onlyCrLf = false;
        }
    }
    for (const std::string& line : Lines(text)) {
        // Lines beginning with "% " are the header.
        if (line.rfind("% ", 0) == 0) {
            back.header.push_back(line);
            continue;
        }
        std::istringstream fields(line);
        std::vector<double> row;
        double value = 0;
        // The >> operator stops at the first text that is not a number, so stray words in a row
        // show up as a short row.
        while (fields >> value) {
            row.push_back(value);
        }
        back.rows.push_back(row);
    }
    return back;
}

// The text made in the C locale must come out unchanged under the comma locale.
TEST(BandBendingText, TheSameBytesInACommaLocale) {
    const std::string inC = BandBendingText(SmallModel(true));
    const ScopedLocale german(CommaLocale());
    EXPECT_EQ(BandBendingText(SmallModel(true)), inC);
    EXPECT_EQ(BandBendingText(SmallModel(false)).substr(0, 200),
              [] {
                  const ScopedLocale c("C");
                  return BandBendingText(SmallModel(false));
              }()
                  .substr(0, 200));
}

// Each line-breaking byte or escaped multi-byte sequence in the first cases becomes one space, and
// a CR LF becomes two. Tab, VT and DEL become spaces as well. The multi-byte sequences of the last
// case are kept as typed. The same rule must hold for the file name.
TEST(BandBendingText, TypedLineBreaksInHeaderTextsNeverForgeRows) {
    const std::pair<const char*, const char*> cases[] = {
        {"n-type\n1 2 3", "n-type 1 2 3"},
        {"n-type\r1 2 3", "n-type 1 2 3"},
        {"n-type\r\n1 2 3\r\n", "n-type  1 2 3  "},
        {"p\tty\x0bpe\x7f", "p ty pe "},
        {"n-type\xc2\x85"
         "1 2 3",
         "n-type 1 2 3"},
        {"n-type\xe2\x80\xa8"
         "1\xe2\x80\xa9"
         "2",
         "n-type 1 2"},
        {"\xc2\xb5-type \xe2\x80\x94 kept", "\xc2\xb5-type \xe2\x80\x94 kept"},
    };
    for (const auto& [typed, written] : cases) {
        SCOPED_TRACE(typed);
        Simulation m = SmallModel(true);
        // The field is assigned directly, not through SetConductionType.
        m.ConductionType = typed;
        m.FileName = std::string("/data/run\n") + typed + ".BB";
        const ReadBack back = ReadRows(BandBendingText(m));
        EXPECT_TRUE(back.onlyCrLf);
        // There must still be 16 header lines and 3 rows of 5 numbers, so no typed text started a
        // line of its own.
        ASSERT_EQ(back.header.size(), 16u);
        EXPECT_EQ(back.header[8], std::string("% Conduction Type: ") + written);
        EXPECT_EQ(back.header[2], std::string("% File name: /data/run ") + written + ".BB");
        ASSERT_EQ(back.rows.size(), 3u);  // N - 1
        for (const auto& row : back.rows) {
            EXPECT_EQ(row.size(), 5u);
        }
        // The third row's voltage reads back correctly, showing the rows were not shifted.
        EXPECT_EQ(back.rows[2][1], 0.998765);
    }
}

class SaveBandBending : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bandbending-test-XXXXXX";
        // mkdtemp replaces the XXXXXX in place and creates a unique directory.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner rights are restored on the directory so that remove_all can empty it; errors here
        // are ignored.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    static std::string Read(const fs::path& path) {
        // The file is read in binary mode so that CR LF is compared exactly as written.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Names are sorted so the comparison does not depend on the directory's order, and any
    // leftover temporary file shows up.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // This checks that the error message names the file and returns the message, or an empty
    // string if nothing was thrown.
    std::string ExpectSaveError(Simulation& m) {
        try {
            m.SaveBandBending();
            ADD_FAILURE() << "reported success";
        } catch (const SaveError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(m.FileName), std::string::npos) << message;
            return message;
        }
        return {};
    }
    fs::path dir;
};

TEST_F(SaveBandBending, WritesTheWholeTextAndReplacesAnExistingFile) {
    Simulation m = SmallModel(true);
    m.FileName = (dir / "run.BB").string();
    // The old file is far longer than the new text, so any leftover tail would make the read-back
    // differ.
    Write(m.FileName, std::string(100000, 'x'));
    m.SaveBandBending();
    EXPECT_EQ(Read(m.FileName), BandBendingText(m));
    EXPECT_EQ(Entries(), std::vector<std::string>{"run.BB"}) << "no temporary file is left";
}

TEST_F(SaveBandBending, KeepsPermissionsAndSymbolicLinks) {
    Simulation m = SmallModel(true);
    const fs::path target = dir / "target.BB";
    Write(target, "old");
    // Sets a mode that is neither a default nor wider than needed, so preservation can be seen.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, dir / "link.BB");
    m.FileName = (dir / "link.BB").string();
    m.SaveBandBending();
    // The link must stay a link, with the text written to its target.
    EXPECT_TRUE(fs::is_symlink(dir / "link.BB"));
    EXPECT_EQ(Read(target), BandBendingText(m));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SaveBandBending, ReportsAFileThatCannotBeCreatedAndNamesIt) {
    Simulation m = SmallModel(true);
    m.FileName = (dir / "missing" / "run.BB").string();
    ExpectSaveError(m);
    EXPECT_TRUE(Entries().empty());

    // Opening a directory as the file must also fail.
    m.FileName = dir.string();  // a directory
    ExpectSaveError(m);

    m.FileName = "";
    // EXPECT_THROW is used here because searching the message for an empty name always succeeds.
    EXPECT_THROW(m.SaveBandBending(), SaveError);
}

TEST_F(SaveBandBending, LeavesAReadOnlyFileAlone) {
    Simulation m = SmallModel(true);
    m.FileName = (dir / "kept.BB").string();
    Write(m.FileName, "earlier results");
    // The owner loses write permission.
    fs::permissions(m.FileName, fs::perms::owner_read | fs::perms::group_read);
    ExpectSaveError(m);
    EXPECT_EQ(Read(m.FileName), "earlier results");
    EXPECT_EQ(Entries(), std::vector<std::string>{"kept.BB"});
}

// A write that fails half-way (here: the file size limit, which binds the superuser too) must
// leave the earlier file as it was and no partial file behind.
TEST_F(SaveBandBending, AFailedWriteKeepsThePreviousFile) {
    Simulation m = SmallModel(true);
    m.FileName = (dir / "kept.BB").string();
    Write(m.FileName, "earlier results");
    // The text must be longer than the 512-byte limit, so the write fails partway.
    ASSERT_GT(BandBendingText(m).size(), 512u);

    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    const rlimit small{512, original.rlim_max};
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring the
    // signal makes the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The soft limit is lowered and the hard limit is kept, so the original limit can be restored.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = ExpectSaveError(m);
    // The limit and the handler are restored right after the attempt, before any check can end the
    // test.
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(message.find("Cannot write file"), std::string::npos) << message;
    EXPECT_EQ(Read(m.FileName), "earlier results");
    EXPECT_EQ(Entries(), std::vector<std::string>{"kept.BB"});
}

TEST_F(SaveBandBending, RefusesAnUnsolvedModelWithoutTouchingTheDisk) {
    // Without solved profiles, saving must create no file at all.
    Simulation m;
    StoreStartupConditions(m);
    m.FileName = (dir / "empty.BB").string();
    EXPECT_THROW(m.SaveBandBending(), SaveError);
    EXPECT_TRUE(Entries().empty());
}

}  // namespace
