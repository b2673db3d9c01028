#pragma once

#include <QString>
#include <QStringList>

// How a column offers values from a list.
enum class PickKind {
    None,
    Closed,  // a drop-down that is not editable: the cell stores exactly the key of the item chosen
    Suggest, // an editable drop-down: the list only suggests, any text may be typed
};

// The settings of one grid column, kept as data so that every grid is set up the same way.
struct GridColumn {
    QString field; // empty for the record-number column
    QString title;
    QString footerText;     // a fixed label shown in the footer
    bool footerSum = false; // the footer shows the live sum of the field as money
    bool visible = true;
    bool readOnly = false;
    bool redText = false;
    bool money = false; // displayed as "￥#,###0.00 "
    PickKind pickKind = PickKind::None;
    QStringList pickKeys;    // Closed: the values stored, parallel to pickItems
    QStringList pickItems;   // the values shown in the drop-down
    bool editButton = false; // a "…" button that makes the grid emit editButtonClicked
    bool calculator = false; // the cell editor drops down a calculator
    int width = 80;
    // A stored secret: shown as "******" (nothing when empty), edited in an empty, masked editor; an editor
    // left empty changes nothing, so the mask is never written back.
    bool password = false;
    // A Closed list shows the item of the key stored (for yes/no: "是" for "-1"), not the key itself.
    bool showPickItem = false;
    // The value comes from a picker window: typing on the cell (the text typed), F2, F4, Alt+Down, Enter or a
    // double-click make the grid emit pickRequested instead of opening a cell editor.
    bool opensPicker = false;

    // A column of a field with its title, footer label and width; the other settings as above.
    static GridColumn of(const char* field, const QString& title, const QString& footer, int width = 80) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = title;
        c.footerText = footer;
        c.width = width;
        return c;
    }

    // Column 0 of every grid.
    static GridColumn recordNumber() {
        return GridColumn{{},
                          QStringLiteral("序号"),
                          {},
                          false,
                          true,
                          true,
                          false,
                          false,
                          PickKind::None,
                          {},
                          {},
                          false,
                          false,
                          40,
                          false,
                          false};
    }
};
