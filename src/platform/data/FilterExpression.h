#pragma once
// Filter expressions over a dataset's fields: comparisons with string literals, LIKE with
// % and _, IS [NOT] NULL, AND, OR, NOT and parentheses. Compiled once, evaluated per record.

#include "platform/data/Column.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zul {

class FilterExpression {
public:
    // Resolves a field name to its column index (-1 when unknown).
    using FieldResolver = std::function<int(const QString& name)>;
    // The type of a resolved field, so that a quoted literal compared with a number field is
    // read as a number when the filter is compiled.
    using FieldTypeOf = std::function<FieldType(int index)>;

    // Deepest nesting of parentheses and NOT accepted; deeper is a parse error.
    static constexpr int MaxDepth = 64;

    // Throws EParseError naming the position (1-based character) of a malformed expression,
    // of an unknown field, of a literal that is not a number for a number field, or of
    // nesting deeper than MaxDepth.
    FilterExpression(const QString& text, const FieldResolver& resolve, bool caseInsensitive,
                     const FieldTypeOf& typeOf = {});
    ~FilterExpression();

    bool Matches(const std::vector<Column>& columns, int record) const;
    // Leaves in records, in their order, those that match: the same answer as Matches for each.
    void Keep(const std::vector<Column>& columns, std::vector<int>& records) const;

    // Quotes text as a literal: single quotes, each quote doubled.
    static QString QuotedLiteral(const QString& text);

    struct Node;

private:
    std::unique_ptr<Node> m_root;
    bool m_caseInsensitive;
};

// LIKE matching with % (any run) and _ (any one character).
bool LikeMatch(QStringView value, QStringView pattern, bool caseInsensitive);

} // namespace zul
