#include "platform/data/DataPacket.h"

#include "platform/core/Errors.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>

namespace zul {

DataPacket::DataPacket(std::vector<PacketField> fields) {
    for (const auto& f : fields)
        AddField(f);
}

int DataPacket::FieldIndex(const QString& name) const {
    for (int i = 0; i < FieldCount(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

void DataPacket::AddField(const PacketField& field) {
    if (m_rows != 0)
        throw EDataSetError(QStringLiteral("Campos só podem ser definidos num pacote sem linhas."));
    m_fields.push_back(field);
    m_columns.emplace_back(field.type);
}

void DataPacket::AppendRow(const std::vector<QVariant>& values) {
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
        throw EDataSetError(QStringLiteral("Campo '%1' do pacote: %2").arg(m_fields[i].name, e.Message()));
    }
    ++m_rows;
}

void DataPacket::Reserve(int rows) {
    for (auto& c : m_columns)
        c.Reserve(rows);
}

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
    if (m_fields != other.m_fields || m_rows != other.m_rows) return false;
    for (int i = 0; i < FieldCount(); ++i)
        for (int r = 0; r < m_rows; ++r)
            if (Value(r, i) != other.Value(r, i)) return false;
    return true;
}

// ---- encoding -----------------------------------------------------------------------------

namespace {

// Text as UTF-8 through one reused buffer: most values are ASCII and are copied as they are.
void appendText(QCborStreamWriter& w, const QString& s, QByteArray& buffer) {
    const qsizetype n = s.size();
    const QChar* data = s.constData();
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = data[i].unicode() < 0x80;
    if (!ascii) {
        buffer = s.toUtf8();
    } else {
        buffer.resize(n);
        char* out = buffer.data();
        for (qsizetype i = 0; i < n; ++i)
            out[i] = char(data[i].unicode());
    }
    w.appendTextString(buffer.constData(), buffer.size());
}

} // namespace

void DataPacket::Write(QCborStreamWriter& w) const {
    QByteArray buffer;
    w.startMap(3);
    w.append(QLatin1String("fields"));
    w.startArray(m_fields.size());
    for (const auto& f : m_fields) {
        w.startArray(3);
        w.append(f.name);
        w.append(static_cast<quint64>(f.type));
        w.append(static_cast<quint64>(f.size));
        w.endArray();
    }
    w.endArray();
    w.append(QLatin1String("rows"));
    w.append(static_cast<quint64>(m_rows));
    w.append(QLatin1String("columns"));
    w.startArray(m_columns.size());
    for (const auto& c : m_columns) {
        w.startArray(m_rows);
        for (int r = 0; r < m_rows; ++r) {
            if (c.IsNull(r)) {
                w.append(nullptr);
                continue;
            }
            switch (c.Type()) {
            case FieldType::String:
            case FieldType::FixedString:
                appendText(w, c.StringAt(r), buffer);
                break;
            case FieldType::Integer:
                w.append(static_cast<qint64>(c.IntAt(r)));
                break;
            case FieldType::Float:
                w.append(c.FloatAt(r));
                break;
            case FieldType::Boolean:
                w.append(c.IntAt(r) != 0);
                break;
            case FieldType::Date:
            case FieldType::DateTime:
                w.append(c.Text(r));
                break;
            }
        }
        w.endArray();
    }
    w.endArray();
    w.endMap();
}

QByteArray DataPacket::ToCbor() const {
    QByteArray out;
    QCborStreamWriter w(&out);
    Write(w);
    return out;
}

namespace {

[[noreturn]] void bad(const QString& what) {
    throw EParseError(QStringLiteral("Pacote de dados inválido: %1").arg(what));
}

void check(QCborStreamReader& r) {
    if (r.lastError() == QCborError::EndOfFile) bad(QStringLiteral("pacote truncado"));
    if (r.lastError() != QCborError::NoError) bad(r.lastError().toString());
}

QString readText(QCborStreamReader& r, qsizetype maxChars, const char* what) {
    if (!r.isString()) bad(QStringLiteral("%1 deveria ser texto").arg(QLatin1String(what)));
    // Refuse before reading: a UTF-8 character takes at most 3 bytes per UTF-16 unit.
    if (r.isLengthKnown() && r.length() > static_cast<quint64>(maxChars) * 3)
        bad(QStringLiteral("%1 longo demais").arg(QLatin1String(what)));
    QString s;
    auto chunk = r.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        s += chunk.data;
        if (s.size() > maxChars) bad(QStringLiteral("%1 longo demais").arg(QLatin1String(what)));
        chunk = r.readString();
    }
    if (chunk.status == QCborStreamReader::Error) check(r), bad(QStringLiteral("texto truncado"));
    return s;
}

quint64 readUInt(QCborStreamReader& r, const char* what) {
    if (!r.isUnsignedInteger())
        bad(QStringLiteral("%1 deveria ser um inteiro sem sinal").arg(QLatin1String(what)));
    const quint64 v = r.toUnsignedInteger();
    r.next();
    check(r);
    return v;
}

quint64 enterArray(QCborStreamReader& r, const char* what) {
    if (!r.isArray()) bad(QStringLiteral("%1 deveria ser uma lista").arg(QLatin1String(what)));
    if (!r.isLengthKnown()) bad(QStringLiteral("%1 sem comprimento definido").arg(QLatin1String(what)));
    const quint64 n = r.length();
    r.enterContainer();
    check(r);
    return n;
}

void leave(QCborStreamReader& r) {
    if (r.hasNext()) bad(QStringLiteral("elementos a mais"));
    r.leaveContainer();
    check(r);
}

void expectKey(QCborStreamReader& r, const char* key) {
    const QString k = readText(r, 32, "chave");
    if (k != QLatin1String(key))
        bad(QStringLiteral("esperada a chave '%1', encontrada '%2'").arg(QLatin1String(key), k));
}

} // namespace

DataPacket DataPacket::Read(QCborStreamReader& r, const Limits& limits) {
    check(r);
    if (!r.isMap() || !r.isLengthKnown() || r.length() != 3)
        bad(QStringLiteral("esperado um mapa de três chaves"));
    r.enterContainer();
    check(r);

    DataPacket p;
    expectKey(r, "fields");
    const quint64 nFields = enterArray(r, "fields");
    if (nFields > static_cast<quint64>(limits.maxFields))
        bad(QStringLiteral("campos demais (%1)").arg(nFields));
    for (quint64 i = 0; i < nFields; ++i) {
        if (enterArray(r, "campo") != 3)
            bad(QStringLiteral("definição de campo deve ter nome, tipo e tamanho"));
        PacketField f;
        f.name = readText(r, limits.maxNameLength, "nome de campo");
        if (f.name.isEmpty()) bad(QStringLiteral("campo sem nome"));
        const quint64 type = readUInt(r, "tipo de campo");
        if (!IsValidFieldType(type))
            bad(QStringLiteral("tipo de campo desconhecido (%1)").arg(type));
        f.type = static_cast<FieldType>(type);
        const quint64 size = readUInt(r, "tamanho de campo");
        if (size > static_cast<quint64>(limits.maxStringLength))
            bad(QStringLiteral("tamanho de campo grande demais (%1)").arg(size));
        f.size = static_cast<int>(size);
        if (p.FieldIndex(f.name) >= 0) bad(QStringLiteral("campo '%1' repetido").arg(f.name));
        leave(r);
        p.AddField(f);
    }
    leave(r);

    expectKey(r, "rows");
    const quint64 rows = readUInt(r, "rows");
    if (rows > static_cast<quint64>(limits.maxRows)) bad(QStringLiteral("linhas demais (%1)").arg(rows));

    expectKey(r, "columns");
    if (enterArray(r, "columns") != nFields) bad(QStringLiteral("o número de colunas difere do de campos"));
    for (int i = 0; i < p.FieldCount(); ++i) {
        if (enterArray(r, "coluna") != rows)
            bad(QStringLiteral("coluna '%1' com número de linhas diferente de %2")
                    .arg(p.m_fields[i].name)
                    .arg(rows));
        Column& c = p.m_columns[i];
        const FieldType t = c.Type();
        // Values take at least one byte each, so a claimed count is only trusted as far as data arrives.
        c.Reserve(static_cast<int>(std::min<quint64>(rows, 4096)));
        for (quint64 row = 0; row < rows; ++row) {
            if (!r.hasNext()) bad(QStringLiteral("pacote truncado"));
            if (r.isNull()) {
                c.AppendNull();
                r.next();
                check(r);
                continue;
            }
            switch (t) {
            case FieldType::String:
            case FieldType::FixedString:
                c.AppendString(readText(r, limits.maxStringLength, "valor"));
                break;
            case FieldType::Integer:
                if (r.isUnsignedInteger()) {
                    const quint64 v = r.toUnsignedInteger();
                    if (v > static_cast<quint64>(std::numeric_limits<qint64>::max()))
                        bad(QStringLiteral("inteiro fora dos limites"));
                    c.Append(static_cast<qint64>(v));
                } else if (r.isNegativeInteger()) {
                    const quint64 v = quint64(r.toNegativeInteger());
                    if (v == 0 || v - 1 > static_cast<quint64>(std::numeric_limits<qint64>::max()))
                        bad(QStringLiteral("inteiro fora dos limites"));
                    c.Append(-static_cast<qint64>(v - 1) - 1);
                } else {
                    bad(QStringLiteral("coluna '%1' espera inteiros").arg(p.m_fields[i].name));
                }
                r.next();
                break;
            case FieldType::Float:
                if (r.isDouble())
                    c.Append(r.toDouble());
                else if (r.isFloat())
                    c.Append(static_cast<double>(r.toFloat()));
                else if (r.isUnsignedInteger())
                    c.Append(static_cast<double>(r.toUnsignedInteger()));
                else
                    bad(QStringLiteral("coluna '%1' espera números").arg(p.m_fields[i].name));
                r.next();
                break;
            case FieldType::Boolean:
                if (!r.isBool()) bad(QStringLiteral("coluna '%1' espera booleanos").arg(p.m_fields[i].name));
                c.Append(r.toBool());
                r.next();
                break;
            case FieldType::Date:
            case FieldType::DateTime: {
                const QString s = readText(r, 64, "data");
                try {
                    c.Append(s);
                } catch (const EDataSetError&) {
                    bad(QStringLiteral("data inválida '%1' na coluna '%2'").arg(s, p.m_fields[i].name));
                }
                break;
            }
            }
            check(r);
        }
        leave(r);
    }
    leave(r);
    leave(r);
    p.m_rows = static_cast<int>(rows);
    return p;
}

DataPacket DataPacket::FromCbor(const QByteArray& data, const Limits& limits) {
    QCborStreamReader r(data);
    DataPacket p = Read(r, limits);
    check(r);
    if (r.currentOffset() != data.size()) bad(QStringLiteral("bytes a mais após o pacote"));
    return p;
}

} // namespace zul
