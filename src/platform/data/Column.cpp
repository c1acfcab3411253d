/*
 * Holds one typed column of cells and converts values on their way in and out. Append and Set both
 * go through store(), which converts a QVariant to the column's type; Value and Text read the cell
 * back by a switch on the same type. The null flags decide the column's size, and the vector that
 * serves the type (strings with their heads, integers, or floats) has to stay exactly as long. An
 * empty string becomes null on either way in, store() or AppendString.
 */
#include "platform/data/Column.h"

#include "platform/core/Errors.h"

#include <algorithm>

namespace zul {

bool IsStringType(FieldType t) {
    return t == FieldType::String || t == FieldType::FixedString;
}

// Relies on the FieldType codes being contiguous, 1 to 7: 0 and 8 are refused, so a code that
// passes can be cast to FieldType.
bool IsValidFieldType(std::uint64_t code) {
    return code >= static_cast<std::uint64_t>(FirstFieldType) &&
           code <= static_cast<std::uint64_t>(LastFieldType);
}

QString FieldTypeName(FieldType t) {
    switch (t) {
    case FieldType::String:
        return QStringLiteral("string");
    case FieldType::FixedString:
        return QStringLiteral("fixed string");
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::Float:
        return QStringLiteral("float");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::DateTime:
        return QStringLiteral("date-time");
    }
    return QStringLiteral("unknown");
}

Column::Column(FieldType type)
    : m_type(type) {}

// Unit 0 lands in the lowest 16 bits: "AB" gives 0x41 | 0x42 << 16 = 0x00420041. Different heads
// prove that two texts differ, while equal heads prove nothing beyond the fourth unit, as with
// "ABCDE" and "ABCDF".
quint64 Column::HeadOf(QStringView s) {
    quint64 h = 0;
    const qsizetype n = std::min<qsizetype>(s.size(), HeadUnits);
    for (qsizetype i = 0; i < n; ++i)
        h |= quint64(s[i].unicode()) << (16 * i);
    return h;
}

void Column::Reserve(int n) {
    m_nulls.reserve(n);
    if (IsStringType(m_type)) {
        m_strings.reserve(n);
        m_heads.reserve(n);
    } else if (m_type == FieldType::Float) {
        m_floats.reserve(n);
    } else {
        m_ints.reserve(n);
    }
}

void Column::Resize(int n) {
    // The flags grow with 1, the value vectors with their default, so a new number cell is a null
    // over 0 and a new string cell a null with head 0.
    m_nulls.resize(n, 1);
    if (IsStringType(m_type)) {
        m_strings.resize(n);
        m_heads.resize(n);
    } else if (m_type == FieldType::Float)
        m_floats.resize(n);
    else
        m_ints.resize(n);
}

QVariant Column::Value(int row) const {
    if (m_nulls[row]) return QVariant();
    switch (m_type) {
    case FieldType::String:
    case FieldType::FixedString:
        return m_strings[row];
    case FieldType::Integer:
        return m_ints[row];
    case FieldType::Float:
        return m_floats[row];
    case FieldType::Boolean:
        return m_ints[row] != 0;
    case FieldType::Date:
        return QDate::fromJulianDay(m_ints[row]);
    case FieldType::DateTime:
        return QDateTime::fromMSecsSinceEpoch(m_ints[row], Qt::UTC);
    }
    return QVariant();
}

QString Column::Text(int row) const {
    if (m_nulls[row]) return QString();
    switch (m_type) {
    case FieldType::String:
    case FieldType::FixedString:
        return m_strings[row];
    case FieldType::Integer:
        return QString::number(m_ints[row]);
    case FieldType::Float:
        // Fifteen significant digits give 0.1 as "0.1"; two doubles that differ only beyond them
        // read the same.
        return QString::number(m_floats[row], 'g', 15);
    case FieldType::Boolean:
        return m_ints[row] ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return QDate::fromJulianDay(m_ints[row]).toString(Qt::ISODate);
    case FieldType::DateTime:
        return QDateTime::fromMSecsSinceEpoch(m_ints[row], Qt::UTC).toString(Qt::ISODateWithMs);
    }
    return QString();
}

// Adds a null cell and lets store() fill it; when the conversion throws, the cell is taken off
// again and the column keeps its former size.
void Column::Append(const QVariant& v) {
    Resize(Size() + 1);
    try {
        store(Size() - 1, v);
    } catch (...) {
        Resize(Size() - 1);
        throw;
    }
}

void Column::AppendString(const QString& s) {
    AppendString(QString(s));
}

void Column::AppendString(QString&& s) {
    // On a column of another type the text is parsed by store(), so this can throw EDataSetError.
    if (!IsStringType(m_type)) {
        Append(s);
        return;
    }
    const bool empty = s.isEmpty();
    // The head has to be taken before the next line moves the string away.
    m_heads.push_back(empty ? 0 : HeadOf(s));
    m_strings.push_back(empty ? QString() : std::move(s));
    m_nulls.push_back(empty ? 1 : 0);
}

// Moves the vectors whole and leaves m_type alone. Integers, booleans, dates and date-times can be
// exchanged because they share m_ints; a float column taken into an integer one would leave m_ints
// empty beside a filled null vector.
void Column::TakeValues(Column&& other) {
    m_nulls = std::move(other.m_nulls);
    m_strings = std::move(other.m_strings);
    m_heads = std::move(other.m_heads);
    m_ints = std::move(other.m_ints);
    m_floats = std::move(other.m_floats);
}

void Column::AppendNull() {
    Resize(Size() + 1);
}

void Column::Set(int row, const QVariant& v) {
    store(row, v);
}

void Column::SetNull(int row) {
    m_nulls[row] = 1;
    // The head goes back to 0, the head of an empty text, so that heads and strings keep
    // describing the same value.
    if (IsStringType(m_type)) {
        m_strings[row] = QString();
        m_heads[row] = 0;
    }
}

void Column::store(int row, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        SetNull(row);
        return;
    }
    // The cell changes only once the value converted: a refused value leaves the old one.
    bool ok = true;
    qint64 i = 0;
    double d = 0;
    // Strings write their own two vectors and return from inside the switch; the other types leave
    // their result in i or d for the common end below.
    switch (m_type) {
    case FieldType::String:
    case FieldType::FixedString: {
        QString s = v.toString();
        if (s.isEmpty()) {
            SetNull(row);
        } else {
            m_heads[row] = HeadOf(s);
            m_strings[row] = std::move(s);
            m_nulls[row] = 0;
        }
        return;
    }
    case FieldType::Integer:
        if (v.typeId() == QMetaType::QString) {
            i = v.toString().trimmed().toLongLong(&ok);
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double x = v.toDouble();
            // Only whole values are taken: 3.0 passes, while 3.5 comes back from the cast as 3.0,
            // differs and is refused.
            ok = x == static_cast<double>(static_cast<qint64>(x));
            i = static_cast<qint64>(x);
        } else {
            i = v.toLongLong(&ok);
        }
        break;
    case FieldType::Float:
        d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
        break;
    case FieldType::Boolean:
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            // After trimming and lowercasing, " TRUE " gives 1 and "yes" is refused.
            ok = s == QLatin1String("true") || s == QLatin1String("false") || s == QLatin1String("1") ||
                 s == QLatin1String("0");
            i = (s == QLatin1String("true") || s == QLatin1String("1")) ? 1 : 0;
        } else {
            i = v.toBool() ? 1 : 0;
        }
        break;
    case FieldType::Date: {
        // A date-time gives the calendar day of its own zone, without going through UTC first.
        const QDate date = v.typeId() == QMetaType::QString     ? QDate::fromString(v.toString(), Qt::ISODate)
                           : v.typeId() == QMetaType::QDateTime ? v.toDateTime().date()
                                                                : v.toDate();
        ok = date.isValid();
        i = date.toJulianDay();
        break;
    }
    case FieldType::DateTime: {
        // Qt takes text without a zone as local time and text ending in Z as UTC; either way the
        // cell gets milliseconds since the epoch.
        const QDateTime dt = v.typeId() == QMetaType::QString
                                 ? QDateTime::fromString(v.toString(), Qt::ISODateWithMs)
                                 : v.toDateTime();
        ok = dt.isValid();
        i = dt.toMSecsSinceEpoch();
        break;
    }
    }
    if (!ok)
        throw EDataSetError(
            QStringLiteral("'%1' não é um valor %2 válido.").arg(v.toString(), FieldTypeName(m_type)));
    if (m_type == FieldType::Float)
        m_floats[row] = d;
    else
        m_ints[row] = i;
    m_nulls[row] = 0;
}

std::size_t Column::BytesHeld() const {
    // Counts capacity rather than size, since reserved room is held as well.
    std::size_t n = m_nulls.capacity() + m_ints.capacity() * sizeof(qint64) +
                    m_floats.capacity() * sizeof(double) + m_strings.capacity() * sizeof(QString) +
                    m_heads.capacity() * sizeof(quint64);
    for (const auto& s : m_strings) {
        if (!s.isNull()) n += 16 + std::size_t(s.capacity() + 1) * sizeof(QChar); // header and UTF-16 payload
    }
    return n;
}

} // namespace zul
