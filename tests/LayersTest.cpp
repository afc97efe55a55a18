// The folders of src are the program's layers, and every include points down: the core (platform,
// engine, results, service) includes no Qt and nothing of the desktop program, the windows nothing
// of the main window's wiring, and each core folder only the core folders below it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Layers, EveryIncludePointsDown) {
    const std::map<std::string, std::set<std::string>> below = {
        {"platform", {"platform"}},
        {"engine", {"platform", "engine"}},
        {"results", {"platform", "engine", "results"}},
        {"service", {"platform", "engine", "results", "service"}},
        {"cli", {"platform", "engine", "results", "service", "cli"}},
        {"gui", {"platform", "engine", "results", "service", "gui"}},
        {"windows", {"platform", "engine", "results", "service", "gui", "windows"}},
        {"app", {"platform", "engine", "results", "service", "gui", "windows", "app"}},
    };
    const std::set<std::string> core = {"platform", "engine", "results", "service", "cli"};
    // The folder an include of ours names (`#include "engine/..."`), or nothing.
    const auto folderOf = [](const std::string& line) -> std::string {
        const std::string directive = "#include \"";
        if (line.rfind(directive, 0) != 0) {
            return {};
        }
        const std::size_t slash = line.find('/', directive.size());
        return slash == std::string::npos ? std::string()
                                          : line.substr(directive.size(), slash - directive.size());
    };
    const auto includesQt = [](const std::string& line) {
        return line.rfind("#include <Q", 0) == 0 || line.rfind("#include <qcustomplot", 0) == 0;
    };
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(BANDBENDING_SOURCE_DIR)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string layer = entry.path().parent_path().filename().string();
        ASSERT_TRUE(below.count(layer) == 1) << "a folder of no layer: " << layer;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::string folder = folderOf(line);
            if (!folder.empty()) {
                EXPECT_EQ(below.at(layer).count(folder), 1u) << entry.path() << " includes " << line;
            }
            if (core.count(layer) == 1) {
                EXPECT_FALSE(includesQt(line)) << entry.path() << " includes " << line;
            }
        }
    }
    EXPECT_GT(files, 50);
}

}  // namespace
