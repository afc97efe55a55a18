#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The version box. It copies the main window's version text once, when it is created.
class TAboutBox : public QDialog {
public:
    TAboutBox();

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* LabelVersionNumber;
    QLabel* Label3;
    QLabel* Author;
    QLabel* Organisation;
    QLabel* WebSite;
    QPushButton* OKButton;

    void OKButtonClick();
};

extern TAboutBox* AboutBox;
