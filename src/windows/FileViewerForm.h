#pragma once

#include <QMainWindow>

// The file viewer's window. It is created at start-up, hidden, and keeps its state while hidden.
class TFormFileViewer : public QMainWindow {
public:
    TFormFileViewer();
};

extern TFormFileViewer* FormFileViewer;
