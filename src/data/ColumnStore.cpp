/*
 * Holds a result set column by column. Each column has vectors per storage form: integers for
 * AutoInc, Integer, Bool and Date (as Julian days), doubles for Float, a shared UTF-8 pool with
 * offset and length for Text, and QVariants otherwise. Numeric forms also keep a null flag. reset
 * sets the column types and appendRow adds an all-null row, which load or set then fill. get and
 * number read cells back, and reverse flips the row order of all columns together.
 */
#include "ColumnStore.h"

#include "DbError.h"
#include "Format.h"
#include "Statement.h"

#include <QDate>
#include <algorithm>

namespace {

bool isIntegral(FieldType t) {
    return t == FieldType::AutoInc || t == FieldType::Integer || t == FieldType::Bool || t == FieldType::Date;
}

// Returns -1 at the first character that is not a decimal digit. That makes the QDate built from
// it invalid, which sends parseIsoDay to its fallback.
int digits(std::string_view s, size_t from, size_t count) {
    int n = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        n = n * 10 + (s[i] - '0');
    }
    return n;
}

// Stored dates are ISO text, read here without a copy; other date texts still read, anything else is null.
bool parseIsoDay(std::string_view s, int64_t& day) {
    QDate d;
    // The fast path only needs dashes at the places of a YYYY-MM-DD text; characters after the
    // tenth are ignored.
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-')
        d = QDate(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    if (!d.isValid())
        d = Format::parseDate(QString::fromUtf8(s.data(), qsizetype(s.size())));
    if (!d.isValid())
        return false;
    day = d.toJulianDay();
    return true;
}

} // namespace

void ColumnStore::reset(const FieldList& fields) {
    m_cols.clear();
    m_cols.resize(fields.size());
    for (int i = 0; i < fields.size(); ++i)
        m_cols[i].type = fields[i].type;
    m_rows = 0;
}

void ColumnStore::clear() {
    // Swapped with an empty column, not assigned one: assigning an empty string keeps the old text pool's
    // buffer, which for a million rows is tens of megabytes held after the result is closed.
    for (auto& c : m_cols) {
        Column empty;
        empty.type = c.type;
        std::swap(c, empty);
    }
    m_rows = 0;
}

// Each column gets a null cell here, so load and set can assume the row exists. The count stops
// below UINT32_MAX so that every row index fits the uint32_t returned.
uint32_t ColumnStore::appendRow() {
    if (m_rows >= UINT32_MAX - 1)
        throw DbError(QStringLiteral("记录太多，无法全部读出。"));
    for (auto& c : m_cols) {
        if (isIntegral(c.type)) {
            c.ints.push_back(0);
            c.nulls.push_back(true);
        } else if (c.type == FieldType::Float) {
            c.reals.push_back(0);
            c.nulls.push_back(true);
        } else if (c.type == FieldType::Text) {
            c.textOffset.push_back(0);
            c.textLength.push_back(NullText);
        } else {
            c.variants.emplace_back();
        }
    }
    return uint32_t(m_rows++);
}

bool ColumnStore::isNull(uint32_t row, int col) const {
    const Column& c = m_cols[col];
    // Text marks null by the NullText sentinel length and Variant by a null QVariant; neither
    // keeps entries in nulls.
    if (c.type == FieldType::Text)
        return c.textLength[row] == NullText;
    if (c.type == FieldType::Variant)
        return c.variants[row].isNull();
    return c.nulls[row];
}

QVariant ColumnStore::get(uint32_t row, int col) const {
    if (isNull(row, col))
        return {};
    const Column& c = m_cols[col];
    switch (c.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QVariant(qint64(c.ints[row]));
    case FieldType::Bool:
        // Bool is stored as -1 for true by set and load, so any nonzero value reads as true.
        return QVariant(c.ints[row] != 0);
    case FieldType::Date:
        return QVariant(QDate::fromJulianDay(c.ints[row]));
    case FieldType::Float:
        return QVariant(c.reals[row]);
    case FieldType::Text:
        return QVariant(QString::fromUtf8(c.pool.data() + c.textOffset[row], c.textLength[row]));
    case FieldType::Variant:
        return c.variants[row];
    }
    return {};
}

// Only Float, AutoInc, Integer and Variant columns yield numbers; Bool, Date and Text columns, and
// null numeric cells, read as 0.
double ColumnStore::number(uint32_t row, int col) const {
    const Column& c = m_cols[col];
    if (c.type == FieldType::Float)
        return c.nulls[row] ? 0.0 : c.reals[row];
    if (c.type == FieldType::AutoInc || c.type == FieldType::Integer)
        return c.nulls[row] ? 0.0 : double(c.ints[row]);
    if (c.type == FieldType::Variant)
        return c.variants[row].toDouble();
    return 0.0;
}

void ColumnStore::putText(Column& c, uint32_t row, const char* data, size_t size) {
    // The pool must stay below NullText so that no offset or length can reach the sentinel that
    // marks a null text.
    if (c.pool.size() + size >= NullText)
        throw DbError(QStringLiteral("记录太多，无法全部读出。"));
    c.textOffset[row] = uint32_t(c.pool.size());
    c.textLength[row] = uint32_t(size);
    c.pool.append(data, size);
}

void ColumnStore::set(uint32_t row, int col, const QVariant& value) {
    Column& c = m_cols[col];
    const bool null = value.isNull() || !value.isValid();
    switch (c.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        c.ints[row] = null ? 0 : value.toLongLong();
        c.nulls[row] = null;
        break;
    case FieldType::Bool:
        c.ints[row] = null ? 0 : (value.toBool() ? -1 : 0);
        c.nulls[row] = null;
        break;
    case FieldType::Date: {
        // A date-time keeps only its date. An invalid date is stored as null, with day 0.
        const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        c.ints[row] = d.isValid() ? d.toJulianDay() : 0;
        c.nulls[row] = null || !d.isValid();
        break;
    }
    case FieldType::Float:
        c.reals[row] = null ? 0.0 : value.toDouble();
        c.nulls[row] = null;
        break;
    case FieldType::Text:
        if (null) {
            c.textLength[row] = NullText;
        } else {
            const QByteArray u = value.toString().toUtf8();
            putText(c, row, u.constData(), size_t(u.size()));
        }
        break;
    case FieldType::Variant:
        c.variants[row] = value;
        break;
    }
}

void ColumnStore::load(uint32_t row, int col, const Statement& st, int stCol) {
    Column& c = m_cols[col];
    // Expects a row just added by appendRow. For a null source value, only the flag of the numeric
    // forms needs setting.
    if (st.isNull(stCol)) {
        if (c.type != FieldType::Text && c.type != FieldType::Variant)
            c.nulls[row] = true;
        return; // a new row is null already
    }
    switch (c.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        c.ints[row] = st.int64(stCol);
        c.nulls[row] = false;
        break;
    case FieldType::Bool:
        c.ints[row] = st.int64(stCol) != 0 ? -1 : 0;
        c.nulls[row] = false;
        break;
    case FieldType::Date:
        // Date columns are read as text and parsed; text that no parser accepts leaves the cell
        // null.
        c.nulls[row] = !parseIsoDay(st.utf8View(stCol), c.ints[row]);
        break;
    case FieldType::Float:
        c.reals[row] = st.real(stCol);
        c.nulls[row] = false;
        break;
    case FieldType::Text: {
        const std::string_view u = st.utf8View(stCol);
        putText(c, row, u.data(), u.size());
        break;
    }
    case FieldType::Variant:
        c.variants[row] = st.value(stCol);
        break;
    }
}

// All six vectors are reversed in every column. Those a type does not use are empty and stay so,
// and text offsets still point into the unchanged pool.
void ColumnStore::reverse() {
    for (auto& c : m_cols) {
        std::reverse(c.ints.begin(), c.ints.end());
        std::reverse(c.reals.begin(), c.reals.end());
        std::reverse(c.textOffset.begin(), c.textOffset.end());
        std::reverse(c.textLength.begin(), c.textLength.end());
        std::reverse(c.variants.begin(), c.variants.end());
        std::reverse(c.nulls.begin(), c.nulls.end());
    }
}
