#pragma once

#include <exception>
#include <utility>

// The top-level error report: an error that escapes a handler is shown in an error box under
// the application's title, over the window the user was working in, with a full stop appended by
// the program's rule; the program goes on with the next event. A cancelled solve (SolveCancelled)
// is no error and shows nothing.
void ShowException(const std::exception& error);

// What the report shows for anything thrown that is not a std::exception.
void ShowUnknownException();

// Runs a handler, sending anything it throws to the top-level error report. Every event handler
// of every window runs through here: an exception never crosses Qt's event loop.
template <typename Handler>
void Guarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowUnknownException();
    }
}
