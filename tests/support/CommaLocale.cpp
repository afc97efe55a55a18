#include "support/CommaLocale.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kName = "de_DE.UTF-8";

bool Usable(const char* name) {
    const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return false;
    }
    freelocale(locale);
    return true;
}

// The compiled locale lives as long as the test process.
struct CompiledLocales {
    std::filesystem::path folder;
    ~CompiledLocales() {
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

}  // namespace

std::string CommaLocale() {
    if (Usable(kName)) {
        return kName;
    }
    static CompiledLocales compiled;
    if (compiled.folder.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "comma-locale-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a folder for the comma locale";
            return kName;
        }
        compiled.folder = pattern;
        // Debian's "locales" package holds the sources; localedef may warn and still succeed.
        const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                    (compiled.folder / kName).string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        (void)status;
        setenv("LOCPATH", compiled.folder.c_str(), 1);
    }
    if (!Usable(kName)) {
        ADD_FAILURE() << "no comma locale: the system has no " << kName
                      << " and localedef could not compile one (is Debian's locales installed?)";
    }
    return kName;
}

ScopedLocale::ScopedLocale(const std::string& name) {
    if (std::setlocale(LC_ALL, name.c_str()) == nullptr) {
        ADD_FAILURE() << "setlocale(LC_ALL, " << name << ") failed";
    }
}

ScopedLocale::~ScopedLocale() {
    std::setlocale(LC_ALL, "C");
}

// glibc keeps the search path it builds from LOCPATH for the life of the process, which
// LeakSanitizer reports as a leak when the sanitizer build's tests end. It is the C library's
// own bookkeeping, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}
