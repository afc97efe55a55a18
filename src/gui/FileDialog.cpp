#include "gui/FileDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>
#include <QWidget>
#include <memory>

#include "gui/Modal.h"

bool TFileDialog::Execute(QWidget* parent) {
    const std::optional<QString> chosen = Modal().RunFileDialog(parent, *this);
    if (!chosen) {
        return false;
    }
    FileName = *chosen;
    return true;
}

QStringList TFileDialog::NameFilters() const {
    // "Band Bending (*.BB)|*.BB" names the pattern twice; a Qt filter carries it in the
    // description, so the description is used as it stands, or with the pattern added when it
    // does not show one.
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (description.contains(QLatin1Char('('))
                        ? description
                        : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

bool RunPrinterSetup(QWidget* parent, QPrinter& printer) {
    return Modal().RunPrinterSetup(parent, printer);
}

bool PrintWindowImage(QWidget& window, QPrinter& printer) {
    const QPixmap image = window.grab();
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const QRect page = painter.viewport();
    QSize size = image.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
    return painter.end();
}

bool PrintDocument(const QTextDocument& document, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    // The text is laid out in screen pixels, as the edit shows it, and the painter scales each
    // page up to the printer's resolution: fonts given in pixels keep their size on paper.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal screenDpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    const qreal scale = printer.resolution() / screenDpi;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSizeF pageInText(page.width() / scale, page.height() / scale);

    std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setPageSize(pageInText);
    const int pages = copy->pageCount();
    for (int index = 0; index < pages; ++index) {
        if (index > 0 && !printer.newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        painter.scale(scale, scale);
        const QRectF clip(0, index * pageInText.height(), pageInText.width(), pageInText.height());
        painter.translate(0, -clip.top());
        copy->drawContents(&painter, clip);
        painter.restore();
    }
    return painter.end();
}

std::string PrinterDescription(const QPrinter& printer) {
    const QString target = printer.outputFileName().isEmpty()
                               ? QStringLiteral("printer ") + printer.printerName()
                               : QStringLiteral("file ") + printer.outputFileName();
    return target.toStdString();
}
