#pragma once

#include <QTextEdit>

class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

// The file viewer's editor: a QTextEdit for documents whose long paragraphs LoadDocument holds in
// several blocks (gui/RichText.h). For the user such a paragraph stays one paragraph: a line
// break typed or pasted into any of its blocks is a paragraph break of its own, and a copy or a
// drag carries each paragraph whole, never a break between its blocks.
class TRichEdit : public QTextEdit {
public:
    explicit TRichEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Runs an edit that may insert text; a block it starts is a paragraph of its own.
    template <typename Edit>
    void Inserting(Edit edit);
};
