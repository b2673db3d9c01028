#pragma once

#include "PreparedPage.h"

#include <QPageLayout>
#include <functional>

class QFont;
class QPaintDevice;
class QPainter;
class QPagedPaintDevice;
class QPrinter;
class ReportPages;

// The one drawing path of prepared pages: screen preview, printer and PDF all come through paintPage.
namespace ReportRenderer {

// The paper of a page with no margins: items are placed from the paper's corner.
QPageLayout pageLayout(const PageSetup& setup);

// The font of a one-line text, made smaller (to a limit) when the text is wider than the width (device
// pixels) it has: an amount cut at its left edge would read as another amount.
QFont fittedFont(const TextStyle& style, const QString& text, double width, QPaintDevice* device);

// Draws the page with the painter's origin at the paper's top left corner, scaled for its device.
void paintPage(QPainter& painter, const PreparedPage& page);

// Told before each page is drawn: how many of how many are done; false stops the output.
using Progress = std::function<bool(int done, int total)>;

// Sets the printer to the pages' paper and draws them one by one (within the printer's page range, if it
// has one); false when the progress stopped it (the pages drawn so far may already be with the printer).
bool print(QPrinter& printer, const ReportPages& pages, const Progress& progress = {});

// Writes the pages as a PDF file, one page laid out and drawn at a time; false with a message naming the
// file in *error, or with no message when the progress stopped it. Written under a temporary name and
// renamed when complete: on any failure or stop no new file is left and the file at path stays as it was.
bool writePdf(const ReportPages& pages, const QString& path, const QString& title, QString* error,
              QString* detail = nullptr, const Progress& progress = {});

} // namespace ReportRenderer
