#include "windows/WidgetHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "windows/FormStyle.h"

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel* MakeHeading(QWidget* parent, const char* name, const char* caption, int left, int top) {
    QLabel* label = MakeLabel(parent, name, caption, left, top);
    ApplyHeadingFont(*label);
    label->adjustSize();
    return label;
}

QLabel* MakeNote(QWidget* parent, const char* name, const char* caption, int left, int top,
                 Qt::GlobalColor colour) {
    QLabel* label = MakeLabel(parent, name, caption, left, top);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, QRect geometry) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

void ShowText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}
