/*
 * Supplies the built-in report layout as UTF-8 XML held in the program: an A3 portrait income
 * statistics report.
 */
#include "BuiltInLayout.h"

namespace BuiltInLayout {

// The crosstab has dates (datee) as rows and person (teller, with subtotals) then item as columns,
// and it sums moneye as money into the cells, with totals for both rows and columns.
QByteArray monthReport() {
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="内置报表" dataset="frxDBDataset1">
  <page paper="A3" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <title height="24">
    <text name="Memo1" left="0" top="0" width="277" height="12" font="WenQuanYi Zen Hei" size="18" bold="true"
          align="center">收入项目统计报表</text>
    <text name="Memo3" left="0" top="12" width="277" height="8" size="11" align="center"></text>
  </title>
  <summary height="0">
    <crosstab name="Cross1" left="0" top="0" size="9" columnsCaption="收入人, 收入项目" rowTotal="合计"
              columnTotal="合计" headerFill="#DCE6F2" border="#A0A0A0" cellWidth="24" cellHeight="6"
              rowHeaderWidth="26">
      <row field="datee" caption="收入日期"/>
      <column field="teller" subtotal="小计"/>
      <column field="item"/>
      <cell field="moneye" format="%2.2m"/>
    </crosstab>
  </summary>
  <pageFooter height="8">
    <text name="PageNo" left="0" top="2" width="277" height="6" size="9" align="right">[Page]/[TotalPages]</text>
  </pageFooter>
</report>
)");
}

} // namespace BuiltInLayout
