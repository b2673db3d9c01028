#pragma once

#include "ReportModel.h"

#include <QString>

// Reads the XML of a report template:
//
//   <report name="..." dataset="frxDBDataset1">
//     <page paper="A4" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
//            (paper A3, A4, A5, Letter, or width="620" height="35" for a custom size)
//     <title height="20"> objects </title>          also pageHeader, noData, summary, pageFooter
//     <group field="teller" sort="true">
//       <header height="7"> objects </header>
//       <group field="leibie"> ... <detail height="6"> objects </detail> ... </group>
//       <footer height="7"> objects </footer>
//     </group>
//   </report>
//
// Objects: <text>, <line>, <rect>, <crosstab>, <chart>, each with name, left, top, width, height and the
// style attributes font, size, bold, italic, color, fill, frame ("all" or any of "left,top,right,bottom"),
// frameColor, frameWidth, align (left, center, right), valign (top, center, bottom), wrap.
namespace TemplateReader {

// Fills the template from the XML text; on failure returns false with the reason and line in *error.
bool read(const QByteArray& xml, ReportTemplate& out, QString* error);

} // namespace TemplateReader
