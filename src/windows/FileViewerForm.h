#pragma once

#include <QMainWindow>
#include <QPrinter>
#include <QString>

#include "gui/FileDialog.h"

class QAction;
class QMenu;
class QTextEdit;

// The file viewer: a rich-text editor for band-bending files and anything else. It is created at
// start-up, hidden, and keeps its text, file name and caption while hidden. It reads RTF with its
// formatting and any other file as plain text in a fixed-width font, and always writes RTF.
class TFormFileViewer : public QMainWindow {
public:
    TFormFileViewer();

    // The current file's full path: empty until a file is opened or saved, then never empty
    // again. Also the title of print jobs.
    QString FileNameFileViewer;

    QTextEdit* RichEditFileViewer = nullptr;
    TFileDialog OpenDialogFileViewer{TFileDialog::Open};
    TFileDialog SaveDialogFileViewer{TFileDialog::Save};
    // The printer the set-up dialog configures; it keeps its settings between prints.
    QPrinter PrinterSetupDialogFileViewer;

    QMenu* File = nullptr;
    QAction* Open = nullptr;
    QAction* Save = nullptr;
    QAction* SaveAs = nullptr;
    QAction* AllClear1 = nullptr;
    QAction* Print = nullptr;
    QAction* Exit = nullptr;
    QMenu* Edit1 = nullptr;
    QAction* Cut = nullptr;
    QAction* Copy = nullptr;
    QAction* Paste = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* CutPupUp = nullptr;
    QAction* CopyPupUp = nullptr;
    QAction* PastPupUp = nullptr;

    void OpenClick();
    void SaveClick();
    void SaveAsClick();
    void AllClear1Click();
    void PrintClick();
    void ExitClick();
    void CutClick();
    void CopyClick();
    void PasteClick();
    void CutPupUpClick();
    void CopyPupUpClick();
    void PastPupUpClick();

private:
    void BuildMenus();
    // Reads the file into the edit; the name, caption and text change only when it succeeds.
    void LoadFrom(const QString& path);
    // Writes the edit's content as RTF; the name and caption change only when it succeeds.
    void StoreTo(const QString& path);
};

extern TFormFileViewer* FormFileViewer;
