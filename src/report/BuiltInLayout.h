#pragma once

#include <QByteArray>

// The layout the main window's statistics report holds until a template is loaded: an A3 cross-tab of
// the records by date down and by person and item across, with the period memo "Memo3".
namespace BuiltInLayout {

QByteArray monthReport();

} // namespace BuiltInLayout
