#include "windows/FileViewerForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "gui/ErrorReport.h"
#include "gui/RichText.h"
#include "platform/FileReplace.h"
#include "windows/FormStyle.h"
#include "windows/RichEdit.h"

TFormFileViewer* FormFileViewer = nullptr;

namespace {

constexpr qint64 kLargestFileViewed = qint64{256} * 1024 * 1024;

const QString kFilter = QStringLiteral("Band Bending (*.BB)|*.BB|All Files (*.*)|*.*");

// The hourglass over the whole application while it lasts.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

TFormFileViewer::TFormFileViewer() {
    setObjectName(QStringLiteral("FormFileViewer"));
    setWindowTitle(QStringLiteral("File Viewer"));
    ApplyFormStyle(*this);

    RichEditFileViewer = new TRichEdit(this);
    RichEditFileViewer->setObjectName(QStringLiteral("RichEditFileViewer"));
    RichEditFileViewer->setAcceptRichText(true);
    RichEditFileViewer->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEditFileViewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEditFileViewer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEditFileViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    // The central widget fills the window and follows it when it is resized.
    setCentralWidget(RichEditFileViewer);

    OpenDialogFileViewer.Filter = kFilter;
    SaveDialogFileViewer.Filter = kFilter;
    SaveDialogFileViewer.OverwritePrompt = false;

    BuildMenus();
    QObject::connect(RichEditFileViewer, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& position) {
                         // Shown without waiting: the chosen item's handler runs from the loop.
                         PopupMenu1->popup(RichEditFileViewer->viewport()->mapToGlobal(position));
                     });
    setGeometry(205, 168, 703, 478);
}

void TFormFileViewer::BuildMenus() {
    const auto item = [this](QMenu* parent, const char* name, const char* caption,
                             void (TFormFileViewer::*handler)()) {
        QAction* action = parent->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, this,
                         [this, handler] { (this->*handler)(); });
        return action;
    };
    File = menuBar()->addMenu(QStringLiteral("File"));
    File->setObjectName(QStringLiteral("File"));
    Open = item(File, "Open", "Open", &TFormFileViewer::OpenClick);
    Save = item(File, "Save", "Save", &TFormFileViewer::SaveClick);
    SaveAs = item(File, "SaveAs", "Save As", &TFormFileViewer::SaveAsClick);
    AllClear1 = item(File, "AllClear1", "All Clear", &TFormFileViewer::AllClear1Click);
    Print = item(File, "Print", "Print", &TFormFileViewer::PrintClick);
    Exit = item(File, "Exit", "Exit", &TFormFileViewer::ExitClick);
    Edit1 = menuBar()->addMenu(QStringLiteral("Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Cut = item(Edit1, "Cut", "Cut", &TFormFileViewer::CutClick);
    Copy = item(Edit1, "Copy", "Copy", &TFormFileViewer::CopyClick);
    Paste = item(Edit1, "Paste", "Paste", &TFormFileViewer::PasteClick);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    CutPupUp = item(PopupMenu1, "CutPupUp", "Cut", &TFormFileViewer::CutPupUpClick);
    CopyPupUp = item(PopupMenu1, "CopyPupUp", "Copy", &TFormFileViewer::CopyPupUpClick);
    PastPupUp = item(PopupMenu1, "PastPupUp", "Past", &TFormFileViewer::PastPupUpClick);
}

void TFormFileViewer::LoadFrom(const QString& path) {
    const auto refuse = [&path](const char* reason) {
        return std::runtime_error("Cannot open file " + path.toStdString() + reason);
    };
    // Reading a FIFO waits for a writer and a device may never end: only regular files of a size
    // the viewer can lay out are read. The name is checked before it is opened (opening a FIFO
    // blocks, opening some devices acts), and the opened file again, in case the name changed
    // hands in between.
    const auto check = [&refuse](const struct stat& info) {
        if (!S_ISREG(info.st_mode)) {
            throw refuse(" (not a regular file)");
        }
        if (info.st_size > kLargestFileViewed) {
            throw refuse(" (larger than 256 MB)");
        }
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        throw refuse("");
    }
    check(info);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        throw refuse("");
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw refuse("");
    }
    if (::fstat(descriptor, &info) != 0) {
        throw refuse("");
    }
    check(info);
    // A file that grows while it is read is cut at the limit plus one byte, and refused.
    const QByteArray contents = file.read(kLargestFileViewed + 1);
    if (file.error() != QFileDevice::NoError) {
        throw refuse("");
    }
    if (contents.size() > kLargestFileViewed) {
        throw refuse(" (larger than 256 MB)");
    }
    // A large file takes a while to read: show that the program is busy meanwhile.
    const WaitCursor busy;
    // Read into a document of its own, which the edit takes once it is complete. Filled in the
    // edit, the document would carry the edit's cursor's anchor along to its end, and the edit
    // would have Qt lay out the whole text at once to repaint what it took for a selection;
    // given whole, it is laid out where it is shown and the rest in steps between events, with
    // the window repainting meanwhile. A failed read leaves the edit as it was.
    auto loaded = std::make_unique<QTextDocument>();
    loaded->setDefaultFont(RichEditFileViewer->document()->defaultFont());
    bool read = false;
    try {
        read = LoadDocument(contents, *loaded);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    if (!read) {
        throw std::runtime_error("Failed to Load Stream");
    }
    // The edit's child, so that the edit deletes it when it takes the next one. It comes with its
    // cursor at the start, and is shown from there, wherever the last file was scrolled to.
    loaded->setParent(RichEditFileViewer);
    RichEditFileViewer->setDocument(loaded.release());
    RichEditFileViewer->verticalScrollBar()->setValue(0);
    RichEditFileViewer->horizontalScrollBar()->setValue(0);
    FileNameFileViewer = path;
    setWindowTitle(FileNameFileViewer);
}

void TFormFileViewer::StoreTo(const QString& path) {
    QByteArray rtf;
    try {
        rtf = WriteRtf(*RichEditFileViewer->document());
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Failed to Save Stream");
    }
    // Written beside the file and renamed over it, so a failed save leaves the old file whole.
    ReplaceFileContents(path.toStdString(),
                        std::string_view(rtf.constData(), static_cast<size_t>(rtf.size())));
    FileNameFileViewer = path;
    RichEditFileViewer->document()->setModified(false);
}

void TFormFileViewer::OpenClick() {
    Guarded([this] {
        if (!OpenDialogFileViewer.Execute(this)) {
            return;
        }
        LoadFrom(OpenDialogFileViewer.FileName);
    });
}

void TFormFileViewer::SaveClick() {
    Guarded([this] {
        if (FileNameFileViewer.isEmpty()) {
            if (!SaveDialogFileViewer.Execute(this)) {
                return;
            }
            StoreTo(SaveDialogFileViewer.FileName);
            setWindowTitle(FileNameFileViewer);
            return;
        }
        StoreTo(FileNameFileViewer);
    });
}

void TFormFileViewer::SaveAsClick() {
    Guarded([this] {
        if (!SaveDialogFileViewer.Execute(this)) {
            return;
        }
        StoreTo(SaveDialogFileViewer.FileName);
        setWindowTitle(FileNameFileViewer);
    });
}

void TFormFileViewer::AllClear1Click() {
    Guarded([this] {
        RichEditFileViewer->clear();
        RichEditFileViewer->document()->setModified(false);
    });
}

void TFormFileViewer::PrintClick() {
    Guarded([this] {
        if (!RunPrinterSetup(this, PrinterSetupDialogFileViewer)) {
            return;
        }
        PrinterSetupDialogFileViewer.setDocName(FileNameFileViewer);
        if (!PrintDocument(*RichEditFileViewer->document(), PrinterSetupDialogFileViewer)) {
            throw std::runtime_error("Cannot print to " +
                                     PrinterDescription(PrinterSetupDialogFileViewer));
        }
    });
}

void TFormFileViewer::ExitClick() {
    Guarded([this] { close(); });
}

void TFormFileViewer::CutClick() {
    Guarded([this] { RichEditFileViewer->cut(); });
}

void TFormFileViewer::CopyClick() {
    Guarded([this] { RichEditFileViewer->copy(); });
}

void TFormFileViewer::PasteClick() {
    Guarded([this] { RichEditFileViewer->paste(); });
}

void TFormFileViewer::CutPupUpClick() {
    CutClick();
}

void TFormFileViewer::CopyPupUpClick() {
    CopyClick();
}

void TFormFileViewer::PastPupUpClick() {
    PasteClick();
}
