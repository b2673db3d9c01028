#pragma once

#include "PreparedPage.h"

#include <QPageLayout>

class QFont;
class QPaintDevice;
class QPainter;
class QPagedPaintDevice;
class QPrinter;

// The one drawing path of prepared pages: screen preview, printer and PDF all come through paintPage.
namespace ReportRenderer {

// The paper of a page with no margins: items are placed from the paper's corner.
QPageLayout pageLayout(const PageSetup& setup);

// The font of a one-line text, made smaller (to a limit) when the text is wider than the width (device
// pixels) it has: an amount cut at its left edge would read as another amount.
QFont fittedFont(const TextStyle& style, const QString& text, double width, QPaintDevice* device);

// Draws the page with the painter's origin at the paper's top left corner, scaled for its device.
void paintPage(QPainter& painter, const PreparedPage& page);

// Sets the printer to the pages' paper and draws them (within the printer's page range, if it has one).
void print(QPrinter& printer, const QList<PreparedPage>& pages);

// Writes the pages as a PDF file; false with a message naming the file in *error.
// Written under a temporary name and renamed when complete: on any failure the file at path stays as it was.
bool writePdf(const QList<PreparedPage>& pages, const QString& path, const QString& title, QString* error,
              QString* detail = nullptr);

} // namespace ReportRenderer
