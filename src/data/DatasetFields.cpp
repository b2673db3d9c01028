// The dataset's values: reading them as text, numbers and dates, and checking and storing what is set.
#include "Dataset.h"

#include "DbError.h"
#include "Format.h"

#include <QDate>
#include <cmath>

// The value of a row by its place in m_order. An entry with UnreadFlag set is a row shown but not
// read yet, so its value comes from a page past the cursor through unreadValue, and stays blank
// while that page is on its way. Any other entry is a storage row in m_store. A row out of range
// gives a null QVariant.
QVariant Dataset::valueAt(int row, int field) const {
    if (row < 0 || row >= int(m_order.size()))
        return {};
    const uint32_t entry = m_order[size_t(row)];
    if (isUnread(entry))
        return unreadValue(int(entry & ~UnreadFlag), field);
    return m_store.get(entry, field);
}

// True only for a row in range whose entry is a storage row. A placeholder for an unread row
// answers false, as does any row out of range.
bool Dataset::isRowRead(int row) const {
    return row >= 0 && row < int(m_order.size()) && !isUnread(m_order[size_t(row)]);
}

// Null reads as empty text for every type. A Bool reads as "-1" when true and "0" when false.
QString Dataset::textAt(int row, int field) const {
    const QVariant v = valueAt(row, field);
    if (v.isNull())
        return {};
    switch (m_fields[field].type) {
    case FieldType::Date:
        return Format::dateText(v.toDate());
    case FieldType::Float:
        return Format::general(v.toDouble());
    case FieldType::Bool:
        return v.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

QVariant Dataset::value(const QString& field) const {
    const int f = requireField(field);
    requireCurrent();
    return valueAt(m_current, f);
}

QString Dataset::asText(const QString& field) const {
    const int f = requireField(field);
    requireCurrent();
    return textAt(m_current, f);
}

// Null counts as 0. A string is trimmed first, so " 12.5 " gives 12.5, while "12元" fails to
// convert and is refused rather than read as 0.
double Dataset::asFloat(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull())
        return 0.0;
    bool ok = true;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
        throw DbError::refusal(QStringLiteral("“%1”不是有效的数字。").arg(v.toString()));
    return d;
}

// Null counts as 0. A string is trimmed and must be a whole number: "3.5" held as text is refused.
qint64 Dataset::asInteger(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    bool ok = true;
    const qint64 i = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    if (!ok)
        throw DbError::refusal(QStringLiteral("“%1”不是有效的整数。").arg(v.toString()));
    return i;
}

// Null is false. Any other value is true when its integer conversion is non-zero, so a stored -1
// or 1 reads as true.
bool Dataset::asBool(const QString& field) const {
    const QVariant v = value(field);
    return !v.isNull() && v.toLongLong() != 0;
}

// Turns typed text into a field's value. Blank or all-space text gives null for every type.
// Parsing uses the trimmed text. Each failure throws a refusal that names the field.
QVariant Dataset::parseText(int field, const QString& raw) const {
    const FieldDef& f = m_fields[field];
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return {};
    switch (f.type) {
    case FieldType::Date: {
        const QDate d = Format::parseDate(text);
        if (!d.isValid())
            throw DbError::refusal(QStringLiteral("“%1”：“%2”不是有效的日期。").arg(fieldLabel(field), text));
        return d;
    }
    case FieldType::Float: {
        const auto d = Format::parseAmount(text);
        if (!d)
            throw DbError::refusal(QStringLiteral("“%1”：“%2”不是有效的数字。").arg(fieldLabel(field), text));
        checkStored(field, *d);
        return *d;
    }
    case FieldType::AutoInc:
    case FieldType::Integer: {
        bool ok = false;
        const qint64 i = text.toLongLong(&ok);
        if (!ok)
            throw DbError::refusal(QStringLiteral("“%1”：“%2”不是有效的整数。").arg(fieldLabel(field), text));
        return i;
    }
    // Only the listed words count as true, in any case. Any other text that is not blank, "0" or
    // "no" alike, becomes false instead of being refused.
    case FieldType::Bool: {
        static const QStringList yes = {"-1", "1", "true", "yes", "是"};
        return yes.contains(text, Qt::CaseInsensitive);
    }
    // Text and any other type end here. Only the NUL check in checkStored applies, and the raw
    // string is kept.
    default:
        checkStored(field, raw);
        return raw; // text keeps its blanks: trimming user input is the window's business
    }
}

// What no field may hold, whichever way the value came: checked on entry and again before a write.
void Dataset::checkStored(int field, const QVariant& value) const {
    // Null passes for every type.
    if (value.isNull())
        return;
    const FieldDef& f = m_fields[field];
    // Only floats and text are checked. NaN and infinity are refused. A magnitude of 1e12 or more
    // is refused, so 999999999999 passes and -1e12 does not.
    if (f.type == FieldType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw DbError::refusal(QStringLiteral("“%1”不是有效的数字，未保存。").arg(fieldLabel(field)));
        // A trillion yuan is a typo in household accounts, and sums of such values lose their cents.
        if (std::fabs(d) >= 1e12)
            throw DbError::refusal(
                QStringLiteral("“%1”的数值太大（达到一万亿），请检查是否输错，未保存。").arg(fieldLabel(field)));
    } else if (f.type == FieldType::Text && value.toString().contains(QChar(0))) {
        throw DbError::refusal(QStringLiteral("“%1”含有不可见的空字符，未保存。").arg(fieldLabel(field)));
    }
}

// A value set from code: text goes through the same parsing as typed text, so "12元" is refused, not 0.
QVariant Dataset::checkedValue(int field, const QVariant& value) const {
    // Null passes through before any check.
    const FieldDef& f = m_fields[field];
    if (value.isNull())
        return {};
    // A string meant for a field that is neither text nor Variant goes through parseText, so a
    // Variant field keeps a string exactly as given.
    if (value.typeId() == QMetaType::QString && f.type != FieldType::Text && f.type != FieldType::Variant)
        return parseText(field, value.toString());
    if (f.type == FieldType::Float) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw DbError::refusal(
                QStringLiteral("“%1”：“%2”不是有效的数字。").arg(fieldLabel(field), value.toString()));
        checkStored(field, d);
        return d;
    }
    if (f.type == FieldType::Date) {
        // A date-time keeps only its date part.
        const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        if (!d.isValid())
            throw DbError::refusal(
                QStringLiteral("“%1”：“%2”不是有效的日期。").arg(fieldLabel(field), value.toString()));
        return d;
    }
    // Values of the remaining types, such as integers given as numbers, are kept as they are once
    // checkStored passes them.
    checkStored(field, value);
    return value;
}

void Dataset::setText(const QString& field, const QString& text) {
    const int f = requireField(field);
    requireCurrent();
    setTextAt(m_current, f, text);
}

// A row beyond m_order first makes the cursor fetch just enough rows: with 100 rows, row 104
// fetches 5. readRow then turns an unread placeholder into a stored row, so the value has
// somewhere to go.
void Dataset::setTextAt(int row, int field, const QString& text) {
    if (row >= int(m_order.size()))
        fetchMore(row - int(m_order.size()) + 1);
    readRow(row); // a row shown but not read yet
    setValueAt(row, field, parseText(field, text));
}

void Dataset::setValue(const QString& field, const QVariant& value) {
    const int f = requireField(field);
    requireCurrent();
    setValueAt(m_current, f, value);
}

void Dataset::setValueAt(int row, int field, const QVariant& value) {
    if (row >= int(m_order.size()))
        fetchMore(row - int(m_order.size()) + 1);
    requireOpen();
    readRow(row);
    const FieldDef& f = m_fields[field];
    // Inside runCalc only calculated fields may be set. While m_loading is set, the value goes
    // straight into the store and m_changes is left alone. Otherwise changeCell records the
    // difference so the sums stay right.
    if (m_inCalc) {
        if (!f.calculated)
            throw DbError(QStringLiteral("计算字段的处理只能设置计算字段。"));
        if (m_loading)
            m_store.set(storageRow(row), field, value);
        else
            changeCell(row, field, value);
        return;
    }
    if (f.readOnly || f.calculated)
        throw DbError(QStringLiteral("“%1”是只读字段，不能修改。").arg(fieldLabel(field)));
    // The value is checked before moving or entering Edit, so a refused value leaves the current
    // row and the state as they were.
    const QVariant checked = checkedValue(field, value);
    // After moveTo, the row is taken from m_current, wherever moveTo left the current row.
    if (row != m_current) {
        moveTo(row);
        row = m_current;
    }
    // Entering Edit first makes m_original hold the values from before this change, which
    // writeUpdate compares against and cancel restores.
    if (m_state == State::Browse)
        edit();
    storeValue(row, field, checked);
    m_modified = true;
    // Calculated fields are recomputed after the store, so they see the new value.
    if (calcFields)
        runCalc(row);
    emit rowChanged(row);
}

void Dataset::storeValue(int row, int field, const QVariant& value) {
    changeCell(row, field, value);
}

// m_changes holds, for each field, the net difference between the current values and those the
// result's sums were taken over. sum() adds it to the cached sum. Changing 30 to 45 adds 15.
void Dataset::changeCell(int row, int field, const QVariant& value) {
    const uint32_t r = storageRow(row);
    const double before = m_store.number(r, field);
    m_store.set(r, field, value);
    m_changes[size_t(field)] += m_store.number(r, field) - before;
}

// A row leaves the dataset: its values leave the sums.
void Dataset::forgetRow(int row) {
    // Subtracting each field's number takes the row out of the sums. This needs the row's storage,
    // so it runs before eraseRow.
    for (int f = 0; f < m_fields.size(); ++f)
        m_changes[size_t(f)] -= m_store.number(storageRow(row), f);
}

// m_current points at the row, so calcFields' value and setValue calls work on it, and m_inCalc
// limits setValueAt to calculated fields. Both are restored before a thrown error is passed on.
void Dataset::runCalc(int row) {
    const int saved = m_current;
    m_current = row;
    m_inCalc = true;
    try {
        calcFields(*this);
    } catch (...) {
        m_inCalc = false;
        m_current = saved;
        throw;
    }
    m_inCalc = false;
    m_current = saved;
}
