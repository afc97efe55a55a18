#pragma once

#include <string>

// A locale whose decimal separator is a comma, ready for setlocale and for child processes
// (LC_ALL=<name>): the system's de_DE.UTF-8 when it has one, otherwise one compiled with
// localedef into a temporary folder that LOCPATH then names (set in this process's environment,
// so child processes find it too). Fails the calling test when neither works.
std::string CommaLocale();

// Switches the whole process to a locale for the scope, as the desktop program's start-up does
// with the user's environment, and back to "C" afterwards.
class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
};
