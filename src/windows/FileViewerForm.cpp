#include "windows/FileViewerForm.h"

#include "windows/FormStyle.h"

TFormFileViewer* FormFileViewer = nullptr;

TFormFileViewer::TFormFileViewer() {
    setObjectName(QStringLiteral("FormFileViewer"));
    setWindowTitle(QStringLiteral("File Viewer"));
    ApplyFormStyle(*this);
    setGeometry(205, 168, 703, 478);
}
