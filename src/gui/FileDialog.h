#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QWidget;

// A common open or save dialog that remembers its settings between runs, as a form's dialog
// component does: the filter, the selected filter and the last file name.
class TFileDialog {
public:
    enum DialogKind { Open, Save };

    explicit TFileDialog(DialogKind kind) : Kind(kind) {}

    DialogKind Kind;
    // Pairs of description and pattern separated by "|": "Band Bending (*.BB)|*.BB".
    QString Filter;
    int FilterIndex = 1;  // 1-based, into the pairs of Filter
    QString FileName;
    bool OverwritePrompt = false;  // save dialogs: ask before a chosen file is replaced

    // Runs the dialog (through the modal outlets); on success FileName holds the chosen path.
    bool Execute(QWidget* parent);

    // The filter as name filters for a file dialog: "Band Bending (*.BB)" and so on.
    QStringList NameFilters() const;
};

class QPrinter;

// The printer set-up dialog: true when the user confirms, with the printer set up as chosen.
bool RunPrinterSetup(QWidget* parent, QPrinter& printer);

// Prints an image of the window, scaled to fit the printable page and keeping its proportions.
// Returns false when the printer cannot be started.
bool PrintWindowImage(QWidget& window, QPrinter& printer);

class QTextDocument;

// Prints the whole text laid out page after page over the printable area of each page, at the
// size it has on the screen. Returns false when the printer cannot be started.
bool PrintDocument(const QTextDocument& document, QPrinter& printer);

// Where the printer prints, for messages: "file /path/out.pdf" or "printer NAME".
std::string PrinterDescription(const QPrinter& printer);
