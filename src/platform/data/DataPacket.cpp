/*
 * Holds a table as one Column per field and turns it into CBOR and back. DataPacket::Write and
 * PacketEncoder::Write share writeHead and writeCell and so give one layout: the fields, the row
 * count, then one array of cells per column. DataPacket::Read takes the three keys in just that
 * order and checks each announced count against a limit or an earlier count before it fills the
 * columns. What the reader refuses itself is raised as EParseError through bad(), misuse of a
 * packet in memory as EDataSetError.
 */
#include "platform/data/DataPacket.h"

#include "platform/core/Errors.h"
#include "platform/data/CborCursor.h"
#include "platform/data/CborWriter.h"

namespace zul {

DataPacket::DataPacket(std::vector<PacketField> fields) {
    for (const auto& f : fields)
        AddField(f);
}

int DataPacket::FieldIndex(const QString& name) const {
    // The first match wins. Read also uses this to refuse a repeated field, so "Code" and "CODE"
    // cannot both arrive in one packet.
    for (int i = 0; i < FieldCount(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

void DataPacket::AddField(const PacketField& field) {
    // A column added now would start without cells beside columns that already hold m_rows of
    // them.
    if (m_rows != 0)
        throw EDataSetError(QStringLiteral("Campos só podem ser definidos num pacote sem linhas."));
    m_fields.push_back(field);
    m_columns.emplace_back(field.type);
}

// Two values for three fields leave the third null; values beyond the last field are ignored.
// Either every column grows by one cell or, when a value is refused, none does.
void DataPacket::AppendRow(const std::vector<QVariant>& values) {
    // Declared outside the try so that the handler knows which columns already have the row.
    int i = 0;
    try {
        for (; i < FieldCount(); ++i) {
            if (i < static_cast<int>(values.size()))
                m_columns[i].Append(values[i]);
            else
                m_columns[i].AppendNull();
        }
    } catch (const EDataSetError& e) {
        // Columns already given the row drop it again: every column keeps m_rows values.
        for (int j = 0; j < i; ++j)
            m_columns[j].Resize(m_rows);
        // Column i itself needs no trimming, as its Append took its own cell back; the error is
        // thrown again with the field's name in front.
        throw EDataSetError(QStringLiteral("Campo '%1' do pacote: %2").arg(m_fields[i].name, e.Message()));
    }
    ++m_rows;
}

void DataPacket::Reserve(int rows) {
    for (auto& c : m_columns)
        c.Reserve(rows);
}

// m_rows changes only after all columns have passed, and the error names the first one that does
// not fit.
void DataPacket::SetRowCount(int rows) {
    for (int i = 0; i < FieldCount(); ++i) {
        if (m_columns[i].Size() != rows)
            throw EDataSetError(QStringLiteral("Coluna '%1' do pacote tem %2 linhas, esperadas %3.")
                                    .arg(m_fields[i].name)
                                    .arg(m_columns[i].Size())
                                    .arg(rows));
    }
    m_rows = rows;
}

bool DataPacket::operator==(const DataPacket& other) const {
    // Field names count with their case here, unlike in FieldIndex. Cells are compared through
    // Value, so two nulls are equal whatever lies behind their flags.
    if (m_fields != other.m_fields || m_rows != other.m_rows) return false;
    for (int i = 0; i < FieldCount(); ++i)
        for (int r = 0; r < m_rows; ++r)
            if (Value(r, i) != other.Value(r, i)) return false;
    return true;
}

// ---- encoding -----------------------------------------------------------------------------

namespace {

// Everything before the columns' cells: the fields, the row count and the columns' array.
void writeHead(CborWriter& w, const std::vector<PacketField>& fields, int rows) {
    // Read expects the three keys in this very order, so a change here has to be made there too.
    w.StartMap(3);
    w.Text(QLatin1String("fields"));
    w.StartArray(fields.size());
    for (const auto& f : fields) {
        w.StartArray(3);
        w.Text(f.name);
        w.Unsigned(static_cast<quint64>(f.type));
        w.Unsigned(static_cast<quint64>(f.size));
    }
    w.Text(QLatin1String("rows"));
    w.Unsigned(static_cast<quint64>(rows));
    w.Text(QLatin1String("columns"));
    // Only the outer array is opened; the caller has to follow with one array of cells for each
    // field, or the document stays incomplete.
    w.StartArray(fields.size());
}

void writeCell(CborWriter& w, const Column& c, int r) {
    // Tested before the type, since a null is the same single item in a column of whatever type,
    // and the reader looks for it first as well.
    if (c.IsNull(r)) {
        w.Null();
        return;
    }
    switch (c.Type()) {
    case FieldType::String:
    case FieldType::FixedString:
        w.Text(c.StringAt(r));
        break;
    case FieldType::Integer:
        w.Integer(static_cast<qint64>(c.IntAt(r)));
        break;
    case FieldType::Float:
        w.Double(c.FloatAt(r));
        break;
    case FieldType::Boolean:
        w.Bool(c.IntAt(r) != 0);
        break;
    case FieldType::Date:
    case FieldType::DateTime:
        // Dates travel as the ISO text that Column::Text gives, and readColumn parses them back
        // through Column::Append.
        w.Text(c.Text(r));
        break;
    }
}

} // namespace

void DataPacket::Write(CborWriter& w) const {
    writeHead(w, m_fields, m_rows);
    for (const auto& c : m_columns) {
        w.StartArray(m_rows);
        for (int r = 0; r < m_rows; ++r)
            writeCell(w, c, r);
    }
}

// m_cells is sized from the member, since the parameter has been moved from by then; this relies
// on m_fields being declared before m_cells in the class.
PacketEncoder::PacketEncoder(std::vector<PacketField> fields)
    : m_fields(std::move(fields))
    , m_cells(m_fields.size()) {
    m_scratch.reserve(m_fields.size());
    for (const auto& f : m_fields)
        m_scratch.emplace_back(f.type);
}

// Encodes text without a Column in between. An empty text is written as null, so that the bytes
// match those of a DataPacket, whose string columns hold it as null.
void PacketEncoder::AppendString(int field, QStringView s) {
    QByteArray& cells = m_cells[std::size_t(field)];
    if (!IsStringType(m_fields[std::size_t(field)].type)) {
        Append(field, s.toString());
        return;
    }
    CborWriter w(cells);
    if (s.isEmpty())
        w.Null();
    else
        w.Text(s);
}

// Borrows the field's scratch column for one value: appended as row 0, encoded from row 0,
// removed. The column has to be empty again on return, or the next call would encode the old row 0
// once more. A refused value throws before a byte is written and leaves the scratch column empty.
void PacketEncoder::Append(int field, const QVariant& v) {
    Column& scratch = m_scratch[std::size_t(field)];
    scratch.Append(v);
    CborWriter w(m_cells[std::size_t(field)]);
    writeCell(w, scratch, 0);
    scratch.Resize(0);
}

void PacketEncoder::AppendNull(int field) {
    CborWriter(m_cells[std::size_t(field)]).Null();
}

// EndRow only counts, so by now each field must have been given one cell per row: the length
// announced for a column is m_rows, whatever m_cells holds.
void PacketEncoder::Write(CborWriter& w) const {
    writeHead(w, m_fields, m_rows);
    for (const auto& cells : m_cells) {
        w.StartArray(quint64(m_rows));
        w.Encoded(cells);
    }
}

qsizetype PacketEncoder::SizeHint() const {
    // Two fields "A" and "BC" with 10 and 20 bytes of cells give 32 + (1 + 24 + 10) + (2 + 24 +
    // 20) = 113. Names are counted in UTF-16 units, not bytes; a low estimate costs ToCbor a
    // reallocation, not a wrong result.
    qsizetype size = 32;
    for (std::size_t f = 0; f < m_fields.size(); ++f)
        size += m_fields[f].name.size() + 24 + m_cells[f].size();
    return size;
}

QByteArray PacketEncoder::ToCbor() const {
    QByteArray out;
    out.reserve(SizeHint());
    CborWriter w(out);
    Write(w);
    return out;
}

QByteArray DataPacket::ToCbor() const {
    QByteArray out;
    CborWriter w(out);
    Write(w);
    return out;
}

namespace {

[[noreturn]] void bad(const QString& what) {
    throw EParseError(QStringLiteral("Pacote de dados inválido: %1").arg(what));
}

quint64 readUInt(CborCursor& r, const char* what) {
    // The major type is looked at before anything is consumed, so that the error can name the part
    // that has the wrong type.
    if (r.PeekMajor() != CborCursor::Unsigned)
        bad(QStringLiteral("%1 deveria ser um inteiro sem sinal").arg(QLatin1String(what)));
    return r.ReadHead().arg;
}

// Returns the announced number of elements for the caller to compare or limit. An array of
// indefinite length is refused, because the checks need the count before the elements are read.
quint64 enterArray(CborCursor& r, const char* what) {
    if (r.PeekMajor() != CborCursor::Array)
        bad(QStringLiteral("%1 deveria ser uma lista").arg(QLatin1String(what)));
    const CborCursor::Container c = r.Enter();
    if (c.indefinite) bad(QStringLiteral("%1 sem comprimento definido").arg(QLatin1String(what)));
    return c.left;
}

void expectKey(CborCursor& r, const char* key) {
    // Keys are matched by position: the same three keys in another order are refused.
    const QString k = r.ReadText(32, QStringLiteral("chave"));
    if (k != QLatin1String(key))
        bad(QStringLiteral("esperada a chave '%1', encontrada '%2'").arg(QLatin1String(key), k));
}

// One column's values, straight from the bytes into its storage.
void readColumn(CborCursor& r, Column& c, const QString& name, quint64 rows,
                const DataPacket::Limits& limits) {
    // Values take at least one byte each, so a claimed count is only trusted as far as bytes remain.
    const int reserve = int(std::min<quint64>(rows, quint64(r.Remaining())));
    auto& nulls = c.Nulls();
    // With 1,000,000 rows claimed and 500 bytes left, room is made for 500 cells; the loops below
    // then stop at the end of the input.
    nulls.reserve(std::size_t(reserve));
    const FieldType t = c.Type();
    // String cells go through AppendString, which keeps texts, heads and null flags in step.
    if (IsStringType(t)) {
        c.Reserve(reserve);
        const QString what = QStringLiteral("valor");
        CborCursor::LastText last;
        for (quint64 row = 0; row < rows; ++row) {
            if (r.AtEnd()) bad(QStringLiteral("pacote truncado"));
            if (r.Peek() == CborCursor::Null) {
                r.Advance();
                c.AppendNull();
                continue;
            }
            c.AppendString(r.ReadText(limits.maxStringLength, what, last));
        }
        return;
    }
    for (quint64 row = 0; row < rows; ++row) {
        if (r.AtEnd()) bad(QStringLiteral("pacote truncado"));
        const quint8 ib = r.Peek();
        if (ib == CborCursor::Null) {
            r.Advance();
            c.AppendNull();
            continue;
        }
        switch (t) {
        // String columns have returned above, so these two cases are not reached.
        case FieldType::String:
        case FieldType::FixedString:
            break;
        case FieldType::Integer:
            if (!r.IsInteger()) bad(QStringLiteral("coluna '%1' espera inteiros").arg(name));
            // Value and null flag are pushed as a pair: the column's size is that of its null
            // vector, and one without the other would shift the cells after it.
            c.Ints().push_back(r.ReadInteger());
            nulls.push_back(0);
            break;
        case FieldType::Float:
            // A whole number without sign is taken as well and widened, so 5 becomes 5.0.
            if (ib == CborCursor::Single || ib == CborCursor::Double)
                c.Floats().push_back(r.ReadFloat());
            else if (r.PeekMajor() == CborCursor::Unsigned)
                c.Floats().push_back(double(r.ReadHead().arg));
            else
                bad(QStringLiteral("coluna '%1' espera números").arg(name));
            nulls.push_back(0);
            break;
        case FieldType::Boolean:
            if (ib != CborCursor::True && ib != CborCursor::False)
                bad(QStringLiteral("coluna '%1' espera booleanos").arg(name));
            r.Advance();
            c.Ints().push_back(ib == CborCursor::True ? 1 : 0);
            nulls.push_back(0);
            break;
        case FieldType::Date:
        case FieldType::DateTime: {
            const QString s = r.ReadText(64, QStringLiteral("data"));
            // Column reports a date it cannot convert as EDataSetError; it is turned into the
            // reader's own error type here and names the column.
            try {
                c.Append(s);
            } catch (const EDataSetError&) {
                bad(QStringLiteral("data inválida '%1' na coluna '%2'").arg(s, name));
            }
            break;
        }
        }
    }
}

} // namespace

// Leaves the cursor right behind the packet, so that a packet can be read from within a larger
// document; FromCbor adds the check that nothing follows.
DataPacket DataPacket::Read(CborCursor& r, const Limits& limits) {
    if (r.PeekMajor() != CborCursor::Map) bad(QStringLiteral("esperado um mapa de três chaves"));
    const CborCursor::Container map = r.Enter();
    if (map.indefinite || map.left != 3) bad(QStringLiteral("esperado um mapa de três chaves"));

    DataPacket p;
    expectKey(r, "fields");
    const quint64 nFields = enterArray(r, "fields");
    if (nFields > static_cast<quint64>(limits.maxFields))
        bad(QStringLiteral("campos demais (%1)").arg(nFields));
    for (quint64 i = 0; i < nFields; ++i) {
        if (enterArray(r, "campo") != 3)
            bad(QStringLiteral("definição de campo deve ter nome, tipo e tamanho"));
        PacketField f;
        f.name = r.ReadText(limits.maxNameLength, QStringLiteral("nome de campo"));
        if (f.name.isEmpty()) bad(QStringLiteral("campo sem nome"));
        const quint64 type = readUInt(r, "tipo de campo");
        if (!IsValidFieldType(type)) bad(QStringLiteral("tipo de campo desconhecido (%1)").arg(type));
        f.type = static_cast<FieldType>(type);
        const quint64 size = readUInt(r, "tamanho de campo");
        // The limit is an int, so the cast below loses nothing.
        if (size > static_cast<quint64>(limits.maxStringLength))
            bad(QStringLiteral("tamanho de campo grande demais (%1)").arg(size));
        f.size = static_cast<int>(size);
        if (p.FieldIndex(f.name) >= 0) bad(QStringLiteral("campo '%1' repetido").arg(f.name));
        // Also creates the field's empty column, which readColumn fills later; AddField allows it
        // because m_rows is still 0.
        p.AddField(f);
    }

    expectKey(r, "rows");
    const quint64 rows = readUInt(r, "rows");
    if (rows > static_cast<quint64>(limits.maxRows)) bad(QStringLiteral("linhas demais (%1)").arg(rows));

    expectKey(r, "columns");
    if (enterArray(r, "columns") != nFields) bad(QStringLiteral("o número de colunas difere do de campos"));
    for (int i = 0; i < p.FieldCount(); ++i) {
        // Each column announces its own length and has to agree with the row count; this is why
        // m_rows can be set at the end without the check that SetRowCount makes.
        if (enterArray(r, "coluna") != rows)
            bad(QStringLiteral("coluna '%1' com número de linhas diferente de %2")
                    .arg(p.m_fields[i].name)
                    .arg(rows));
        readColumn(r, p.m_columns[i], p.m_fields[i].name, rows, limits);
    }
    p.m_rows = static_cast<int>(rows);
    return p;
}

DataPacket DataPacket::FromCbor(const QByteArray& data, const Limits& limits) {
    CborCursor r(data, QStringLiteral("Pacote de dados inválido"));
    DataPacket p = Read(r, limits);
    if (!r.AtEnd()) bad(QStringLiteral("bytes a mais após o pacote"));
    return p;
}

} // namespace zul
