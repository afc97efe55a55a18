#include "platform/FileDialog.h"

#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QWidget>

#include "platform/Modal.h"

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
