#pragma once
// Filter expressions over a dataset's fields: comparisons with string literals, LIKE with
// % and _, IS [NOT] NULL, AND, OR, NOT and parentheses. Compiled once, evaluated per record.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zul {

class Column;

class FilterExpression {
public:
    // Resolves a field name to its column index (-1 when unknown).
    using FieldResolver = std::function<int(const QString& name)>;

    // Throws EParseError naming the position (1-based character) of a malformed expression
    // or of an unknown field.
    FilterExpression(const QString& text, const FieldResolver& resolve, bool caseInsensitive);
    ~FilterExpression();

    bool Matches(const std::vector<Column>& columns, int record) const;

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
