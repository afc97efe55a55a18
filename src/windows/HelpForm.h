#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// The help: what the parameters mean, what the C-V controls do, the files the program writes and
// how the two solvers differ. A side window: closing it only hides it.
class THelpForm : public QWidget {
public:
    THelpForm();

    QTextBrowser* TextBrowserHelp;
};

// The help's text, as the window shows it (HTML).
QString HelpText();

inline constexpr int kHelpWidth = 560;
inline constexpr int kHelpHeight = 480;

extern THelpForm* FormHelp;
