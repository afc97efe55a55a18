#include "windows/RichEdit.h"

#include <QBuffer>
#include <QDropEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>
#include <algorithm>

#include "gui/RichText.h"

namespace {

// Whether the selection holds a break between two blocks of one paragraph.
bool SpansContinuation(const QTextCursor& cursor) {
    const QTextDocument& document = *cursor.document();
    for (QTextBlock block = document.findBlock(cursor.selectionStart()).next();
         block.isValid() && block.position() <= cursor.selectionEnd(); block = block.next()) {
        if (ContinuesParagraph(block)) {
            return true;
        }
    }
    return false;
}

// A selection's text with each paragraph's blocks joined, in the forms Qt's own copy gives, made
// when first asked for (a copy that is never pasted costs only the selection's copy).
class JoinedMimeData : public QMimeData {
public:
    JoinedMimeData(const QTextDocumentFragment& selection, const QFont& defaultFont)
        : selection_(selection), defaultFont_(defaultFont) {}

    QStringList formats() const override {
        if (selection_.isEmpty()) {
            return QMimeData::formats();
        }
        return {QStringLiteral("text/plain"), QStringLiteral("text/html"),
                QStringLiteral("text/markdown"),
                QStringLiteral("application/vnd.oasis.opendocument.text")};
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!selection_.isEmpty()) {
            Fill();
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    void Fill() const {
        // The copy has no layout, so a long paragraph costs nothing to hold there.
        QTextDocument joined;
        joined.setDefaultFont(defaultFont_);
        QTextCursor(&joined).insertFragment(selection_);
        JoinParagraphs(joined);
        const QTextDocumentFragment whole(&joined);
        selection_ = QTextDocumentFragment();
        auto* self = const_cast<JoinedMimeData*>(this);
        self->setData(QStringLiteral("text/html"), whole.toHtml().toUtf8());
        self->setData(QStringLiteral("text/markdown"), whole.toMarkdown().toUtf8());
        QBuffer odf;
        QTextDocumentWriter(&odf, "ODF").write(whole);
        self->setData(QStringLiteral("application/vnd.oasis.opendocument.text"), odf.data());
        self->setText(whole.toPlainText());
    }

    mutable QTextDocumentFragment selection_;
    QFont defaultFont_;
};

}  // namespace

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent) {}

template <typename Edit>
void TRichEdit::Inserting(Edit edit) {
    // What the edit inserted, as the document reports it (for a drag within the document, the
    // span from the text taken away to the text put in).
    int from = -1;
    int to = -1;
    const QMetaObject::Connection watch = QObject::connect(
        document(), &QTextDocument::contentsChange, this, [&](int position, int, int added) {
            if (added > 0) {
                from = from < 0 ? position : std::min(from, position);
                to = std::max(to, position + added);
            }
        });
    edit();
    QObject::disconnect(watch);
    if (from >= 0) {
        EndContinuations(*document(), from, to);
    }
}

void TRichEdit::keyPressEvent(QKeyEvent* event) {
    // Undo and redo put back blocks as they were, continuation marks included.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    Inserting([&] { QTextEdit::keyPressEvent(event); });
}

void TRichEdit::inputMethodEvent(QInputMethodEvent* event) {
    Inserting([&] { QTextEdit::inputMethodEvent(event); });
}

void TRichEdit::insertFromMimeData(const QMimeData* source) {
    Inserting([&] { QTextEdit::insertFromMimeData(source); });
}

// A drop inserts within an edit of its own, which reports the change only when it ends.
void TRichEdit::dropEvent(QDropEvent* event) {
    Inserting([&] { QTextEdit::dropEvent(event); });
}

QMimeData* TRichEdit::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    if (!SpansContinuation(cursor)) {
        return QTextEdit::createMimeDataFromSelection();
    }
    return new JoinedMimeData(cursor.selection(), document()->defaultFont());
}
