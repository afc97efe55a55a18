#include "windows/AboutBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "gui/ErrorReport.h"
#include "windows/FormStyle.h"

TAboutBox* AboutBox = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace

QPixmap DrawProgramIcon() {
    QPixmap icon(32, 32);
    icon.fill(Qt::white);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // The metal of the Schottky contact, then the two band edges of the semiconductor, bent up
    // towards it.
    painter.fillRect(QRect(2, 3, 7, 26), QColor(128, 128, 128));
    painter.setPen(QPen(QColor(0, 0, 160), 2));
    for (const int flat : {13, 25}) {
        QPainterPath edge(QPointF(9, flat - 8));
        edge.cubicTo(QPointF(15, flat - 1), QPointF(19, flat), QPointF(30, flat));
        painter.drawPath(edge);
    }
    // The Fermi level, level across metal and semiconductor.
    painter.setPen(QPen(QColor(192, 0, 0), 1, Qt::DashLine));
    painter.drawLine(QPointF(9, 17.5), QPointF(30, 17.5));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(QRectF(0.5, 0.5, 31, 31));
    return icon;
}

TAboutBox::TAboutBox(const std::string& versionNumber) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QString::fromUtf8("バージョン情報"));
    // A dialog frame: a close box but no minimize, maximize or help box, and no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    ApplyFormStyle(*this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 433, 145);
    // A lowered outer and a raised inner bevel: the groove of a sunken box.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(DrawProgramIcon());

    ProductName =
        MakeLabel(Panel1, "ProductName", QStringLiteral("Band Bending Simulator"), 88, 16);
    Version = MakeLabel(Panel1, "Version", QStringLiteral("Version"), 88, 40);
    LabelVersionNumber =
        MakeLabel(Panel1, "LabelVersionNumber", QString::fromStdString(versionNumber), 136, 40);
    Label3 = MakeLabel(Panel1, "Label3", QStringLiteral("Since 2001/6/14 (Version 1)"), 136, 64);
    Author = MakeLabel(Panel1, "Author",
                       QStringLiteral("Written by the Band Bending Simulator developers"), 88, 88);
    Organisation = MakeLabel(Panel1, "Organisation",
                             QStringLiteral("Band Bending Simulator project"), 144, 104);
    WebSite =
        MakeLabel(Panel1, "WebSite",
                  QStringLiteral("Sources and notes are in the project's repository"), 144, 120);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(175, 164, 75, 25);
    OKButton->setAutoDefault(true);
    OKButton->setDefault(true);
    QObject::connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    setFixedSize(449, 195);
}

void TAboutBox::OKButtonClick() {
    // Closing hides the box, with the OK result a modal caller would read.
    Guarded([this] { accept(); });
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen each time it appears, not only the first time.
    if (!event->spontaneous()) {
        const QScreen* shownOn = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
        if (shownOn != nullptr) {
            QRect frame = frameGeometry();
            frame.moveCenter(shownOn->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // The box has no cancel button, so Esc has nothing to press; Enter still presses OK.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
