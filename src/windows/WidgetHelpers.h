#pragma once

#include <QRect>
#include <QString>
#include <Qt>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls the program's windows place at their designed positions, each carrying the
// program's name as its object name.

// A label at (left, top), sized to its caption.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top);
// The same in the panel's larger heading font.
QLabel* MakeHeading(QWidget* parent, const char* name, const char* caption, int left, int top);
// The same in a colour of its own (the panel's blue and red notes).
QLabel* MakeNote(QWidget* parent, const char* name, const char* caption, int left, int top,
                 Qt::GlobalColor colour);
QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, QRect geometry);
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QRect geometry);

// A label's new caption, the label sized to it.
void ShowText(QLabel* label, const QString& text);

// A word-wrapped label as tall as its text needs at its width, from `fewestLines` up to
// `mostLines` lines (beyond them the text is cut; give it a tool tip), kept so whenever the label
// is resized. Call again after its text changes.
void FitHeightToText(QLabel* label, int fewestLines, int mostLines);

// An edit's text as the core takes texts.
std::string Text(const QLineEdit* edit);
