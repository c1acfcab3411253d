// A filter expression as a user or a screen types it (first line), evaluated case-sensitively and
// not over a few records whose NOME values are the following lines.

#include "FuzzInput.h"
#include "platform/core/Errors.h"
#include "platform/data/Column.h"
#include "platform/data/FilterExpression.h"

#include <QDate>
#include <vector>

using namespace zul;

// Fills one typed column per field, row by row, so that an index means the same record in all six,
// then builds the filter in both case modes and matches it against every row. No result is
// compared: a run passes when nothing crashes and bad text ends in EParseError. The raw expression
// also goes to LikeMatch with the same names.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzz::Text(data, size);
    const qsizetype eol = text.indexOf(u'\n');
    const QString expression = eol < 0 ? text : text.left(eol);
    QStringList names = eol < 0 ? QStringList() : text.mid(eol + 1).split(u'\n');
    // Eight names at most, so the dates below end at 8 January and stay valid.
    while (names.size() > 8)
        names.removeLast();

    static const QStringList fields{QStringLiteral("NOME"),  QStringLiteral("CODIGO"),
                                    QStringLiteral("VALOR"), QStringLiteral("DATA"),
                                    QStringLiteral("ATIVO"), QStringLiteral("CDCLIENTE")};
    // Same order as fields, because resolve answers with a position in that list.
    std::vector<Column> columns{Column(FieldType::String),  Column(FieldType::Integer),
                                Column(FieldType::Float),   Column(FieldType::Date),
                                Column(FieldType::Boolean), Column(FieldType::FixedString)};
    // Two names give three rows, 0 and 1 filled and 2 null; without a line break only the null row
    // exists.
    const int rows = int(names.size()) + 1; // the last record is all nulls
    for (int r = 0; r + 1 < rows; ++r) {
        columns[0].AppendString(names[r]);
        columns[1].Append(qint64(r) - 1);
        columns[2].Append(r * 1.5);
        columns[3].Append(QDate(2024, 1, 1 + r));
        columns[4].Append(r % 2 == 0);
        columns[5].AppendString(QString::number(r));
    }
    for (auto& c : columns)
        c.AppendNull();

    const auto resolve = [](const QString& name) {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    for (const bool caseInsensitive : {false, true}) {
        try {
            const FilterExpression filter(expression, resolve, caseInsensitive);
            for (int r = 0; r < rows; ++r)
                filter.Matches(columns, r);
        } catch (const EParseError&) {
        }
        // Outside the try: LikeMatch runs even when the expression was refused, and an exception
        // from it would end the run.
        for (const QString& name : names)
            LikeMatch(name, expression, caseInsensitive);
    }
    return 0;
}
