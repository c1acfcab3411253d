#pragma once
// Typed columnar storage shared by datasets and data packets: one vector per column,
// so that filters, sorts and packet loads run over plain arrays.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace zul {

enum class FieldType : std::uint8_t {
    String = 1,
    FixedString = 2, // fixed-width character field; stored as given, never padded
    Integer = 3,
    Float = 4,
    Boolean = 5,
    Date = 6,
    DateTime = 7,
};

bool IsStringType(FieldType t);
QString FieldTypeName(FieldType t);
// The range of the type codes a packet may carry.
inline constexpr int FirstFieldType = static_cast<int>(FieldType::String);
inline constexpr int LastFieldType = static_cast<int>(FieldType::DateTime);
bool IsValidFieldType(std::uint64_t code);

// Strings keep their QString (an empty string is null, as absent as no value); integers, booleans, dates
// (Julian day) and date-times (milliseconds since the epoch, UTC) share one integer vector; floats have their
// own.
class Column {
public:
    explicit Column(FieldType type = FieldType::String);

    FieldType Type() const { return m_type; }
    int Size() const { return static_cast<int>(m_nulls.size()); }
    void Reserve(int n);
    void Resize(int n); // new cells are null

    bool IsNull(int row) const { return m_nulls[row] != 0; }
    QVariant Value(int row) const;
    QString Text(int row) const; // the value as text; empty for null

    // Appends or assigns a value converted to the column's type; an invalid QVariant is null.
    // Throws EDataSetError when the value cannot be converted.
    void Append(const QVariant& v);
    void Set(int row, const QVariant& v);
    void SetNull(int row);
    void AppendString(const QString& s);
    void AppendString(QString&& s);
    void AppendNull();
    // Takes over the values of a column of the same storage class, keeping this column's type.
    void TakeValues(Column&& other);

    const QString& StringAt(int row) const { return m_strings[row]; }
    qint64 IntAt(int row) const { return m_ints[row]; }
    double FloatAt(int row) const { return m_floats[row]; }

    // Integer and float storage, filled directly by the packet decoder (a null cell holds 0).
    std::vector<qint64>& Ints() { return m_ints; }
    std::vector<double>& Floats() { return m_floats; }
    std::vector<std::uint8_t>& Nulls() { return m_nulls; }
    const std::vector<QString>& Strings() const { return m_strings; }
    // Of a string column: the first HeadUnits UTF-16 units of each value packed into one number
    // (unit i in bits 16i..16i+15, zero beyond the value's end), so that a filter can reject most
    // rows without reading their text.
    static constexpr int HeadUnits = 4;
    const std::vector<quint64>& Heads() const { return m_heads; }
    static quint64 HeadOf(QStringView s);
    const std::vector<qint64>& Ints() const { return m_ints; }
    const std::vector<double>& Floats() const { return m_floats; }
    const std::vector<std::uint8_t>& Nulls() const { return m_nulls; }

    // Heap bytes held, for the benchmarks' bytes-per-row figure.
    std::size_t BytesHeld() const;

private:
    void store(int row, const QVariant& v);

    FieldType m_type;
    std::vector<QString> m_strings;
    std::vector<quint64> m_heads; // string columns only, one per value
    std::vector<qint64> m_ints;
    std::vector<double> m_floats;
    std::vector<std::uint8_t> m_nulls;
};

} // namespace zul
