#pragma once

#include <QDialog>
#include <QPixmap>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

// The version box. It copies the main window's version text once, when it is created.
class TAboutBox : public QDialog {
public:
    explicit TAboutBox(const std::string& versionNumber);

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

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The program's icon as the about box shows it: a 32 x 32 picture of a band bent at a contact.
QPixmap DrawProgramIcon();

extern TAboutBox* AboutBox;
