#include "gui/ErrorReport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include "engine/ProgressReport.h"
#include "gui/Modal.h"
#include "platform/NumberText.h"

namespace {

// The window whose command failed is the one the user was working in: a modal dialog when one is
// up, otherwise the active window. Without either (no window system focus, as on a bare display),
// the topmost visible window stands in, so the box never opens behind the program's windows.
QWidget* ReportParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if ((*it)->isVisible() && (*it)->isWindow() && !(*it)->isHidden()) {
            return *it;
        }
    }
    return nullptr;
}

void Report(const QString& message) {
    Modal().ShowError(ReportParent(), QCoreApplication::applicationName(), message);
}

}  // namespace

void ShowException(const std::exception& error) {
    // A cancelled solve is what the user asked for, not a failure.
    if (dynamic_cast<const SolveCancelled*>(&error) != nullptr) {
        return;
    }
    Report(QString::fromStdString(WithFullStop(error.what())));
}

void ShowUnknownException() {
    Report(QStringLiteral("An unexpected error occurred."));
}
