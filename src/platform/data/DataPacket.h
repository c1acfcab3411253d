#pragma once
// The dataset payload exchanged with the application server: field definitions plus
// one column of values (with null flags) per field, and its compact CBOR encoding.

#include "platform/data/Column.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace zul {

class CborCursor;
class CborWriter;

struct PacketField {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool operator==(const PacketField&) const = default;
};

class DataPacket {
public:
    // Name of the delta's row-change column (values of RowChange).
    static constexpr const char* RowChangeColumn = "__ROWCHANGE";

    struct Limits {
        int maxFields = 1024;
        int maxRows = 10'000'000;
        int maxStringLength = 1 << 20; // characters of one value
        int maxNameLength = 128;
    };

    DataPacket() = default;
    explicit DataPacket(std::vector<PacketField> fields);

    const std::vector<PacketField>& Fields() const { return m_fields; }
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    int FieldIndex(const QString& name) const; // case-insensitive; -1 when absent
    int RowCount() const { return m_rows; }
    bool IsEmpty() const { return m_rows == 0; }

    Column& ColumnAt(int field) { return m_columns[field]; }
    const Column& ColumnAt(int field) const { return m_columns[field]; }
    QVariant Value(int row, int field) const { return m_columns[field].Value(row); }

    void AddField(const PacketField& field); // before any row
    // Appends a row of values in field order (missing trailing values are null).
    void AppendRow(const std::vector<QVariant>& values);
    void Reserve(int rows);
    // Declares rows added column by column through ColumnAt(); every column must hold them.
    void SetRowCount(int rows);

    // Encoding: a CBOR map {"fields": [[name, type, size]...], "rows": n, "columns": [[v...]...]},
    // nulls as CBOR null. Decoding rejects truncated, oversized or ill-typed input (EParseError).
    QByteArray ToCbor() const;
    static DataPacket FromCbor(const QByteArray& data, const Limits& limits);
    static DataPacket FromCbor(const QByteArray& data) { return FromCbor(data, Limits{}); }
    void Write(CborWriter& writer) const;
    // Reads a packet where the cursor stands, straight into its columns.
    static DataPacket Read(CborCursor& reader, const Limits& limits);

    bool operator==(const DataPacket& other) const;

private:
    std::vector<PacketField> m_fields;
    std::vector<Column> m_columns;
    int m_rows = 0;
};

// Encodes a packet row by row without keeping its values: each cell goes straight into its
// column's bytes, converted as DataPacket::ColumnAt(f).Append would convert it, so a result too
// large to hold twice is never held as values at all. Gives the bytes DataPacket::Write gives for
// the same rows.
class PacketEncoder {
public:
    explicit PacketEncoder(std::vector<PacketField> fields);

    const std::vector<PacketField>& Fields() const { return m_fields; }
    int RowCount() const { return m_rows; }
    // The cells of a row, each field once, then EndRow. A string column takes an empty text as
    // null, as a column does; Append throws EDataSetError for a value its field cannot hold.
    void AppendString(int field, QStringView s);
    void Append(int field, const QVariant& v);
    void AppendNull(int field);
    void EndRow() { ++m_rows; }
    // The packet's encoding (as ToCbor gives it), written where the writer stands.
    void Write(CborWriter& writer) const;
    QByteArray ToCbor() const;
    // About how many bytes Write writes (for reserving them).
    qsizetype SizeHint() const;

private:
    std::vector<PacketField> m_fields;
    std::vector<QByteArray> m_cells; // each column's cells, encoded
    std::vector<Column> m_scratch;   // converts one value at a time for the other types
    int m_rows = 0;
};

} // namespace zul
