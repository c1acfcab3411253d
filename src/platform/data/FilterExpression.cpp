/*
 * Turns a filter text into a tree of nodes and tests records of a set of columns against it. Lexer
 * hands out tokens one at a time and Parser builds the tree by recursive descent, resolving field
 * names to column indexes on the way, so that testing a record needs no lookup by name. Matches
 * tests one record through eval; Keep thins a list of records, trying the single loop of
 * keepSimple before falling back on eval. Errors in the text leave the constructor as exceptions,
 * so a constructed object has a complete tree and the tests need no error path.
 */
#include "platform/data/FilterExpression.h"

#include "platform/core/Errors.h"
#include "platform/data/Column.h"

#include <algorithm>
#include <cstring>

namespace zul {

namespace {

enum class Tok { End, Ident, String, Number, LParen, RParen, Op, And, Or, Not, Like, Is, Null };

struct Token {
    Tok kind = Tok::End;
    QString text;
    int pos = 0; // 1-based
};

[[noreturn]] void fail(int pos, const QString& what) {
    throw EParseError(QStringLiteral("Expressão de filtro inválida na posição %1: %2").arg(pos).arg(what));
}

// Splits the text into tokens on demand. At the end of the text it keeps returning an End token,
// so the parser may look there repeatedly.
class Lexer {
public:
    explicit Lexer(const QString& s)
        : m_s(s) {}

    Token next() {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        Token t;
        // Taken after the blanks are skipped, so messages point at the token itself, counting from
        // 1.
        t.pos = m_i + 1;
        if (m_i >= m_s.size()) return t;
        const QChar c = m_s.at(m_i);
        if (c == u'(') {
            ++m_i;
            t.kind = Tok::LParen;
            return t;
        }
        if (c == u')') {
            ++m_i;
            t.kind = Tok::RParen;
            return t;
        }
        if (c == u'\'') {
            ++m_i;
            QString lit;
            for (;;) {
                if (m_i >= m_s.size()) fail(t.pos, QStringLiteral("texto sem aspa de fechamento"));
                const QChar d = m_s.at(m_i++);
                if (d == u'\'') {
                    // A doubled quote stands for one quote inside the literal: 'd''agua' yields
                    // d'agua. A single one ends it.
                    if (m_i < m_s.size() && m_s.at(m_i) == u'\'') {
                        lit += u'\'';
                        ++m_i;
                        continue;
                    }
                    break;
                }
                lit += d;
            }
            t.kind = Tok::String;
            t.text = lit;
            return t;
        }
        if (c == u'=') {
            ++m_i;
            t.kind = Tok::Op;
            t.text = QStringLiteral("=");
            return t;
        }
        if (c == u'<' || c == u'>') {
            ++m_i;
            t.kind = Tok::Op;
            t.text = c;
            // Takes a second character for <=, >= and <>, but not for ><, which becomes two
            // operators and is refused by the parser.
            if (m_i < m_s.size() && (m_s.at(m_i) == u'=' || (c == u'<' && m_s.at(m_i) == u'>')))
                t.text += m_s.at(m_i++);
            return t;
        }
        // A sign or a leading point starts a number only when a digit follows. The scan takes any
        // run of digits and points, so 1.2.3 becomes one token, which parseOperand then refuses.
        if (c.isDigit() || ((c == u'-' || c == u'.') && m_i + 1 < m_s.size() && m_s.at(m_i + 1).isDigit())) {
            int j = m_i + 1;
            while (j < m_s.size() && (m_s.at(j).isDigit() || m_s.at(j) == u'.'))
                ++j;
            t.kind = Tok::Number;
            t.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return t;
        }
        if (c == u'[') {
            int j = m_s.indexOf(u']', m_i + 1);
            if (j < 0) fail(t.pos, QStringLiteral("nome de campo sem ']'"));
            // Bracketed names skip the keyword test below, so [AND] is a field, and a name may
            // hold spaces.
            t.kind = Tok::Ident;
            t.text = m_s.mid(m_i + 1, j - m_i - 1);
            m_i = j + 1;
            return t;
        }
        if (c.isLetter() || c == u'_') {
            int j = m_i + 1;
            while (j < m_s.size() && (m_s.at(j).isLetterOrNumber() || m_s.at(j) == u'_'))
                ++j;
            t.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            // Keywords are recognised in any case, while the token keeps the spelling of the text
            // for the resolver and for messages.
            const QString up = t.text.toUpper();
            t.kind = up == QLatin1String("AND")    ? Tok::And
                     : up == QLatin1String("OR")   ? Tok::Or
                     : up == QLatin1String("NOT")  ? Tok::Not
                     : up == QLatin1String("LIKE") ? Tok::Like
                     : up == QLatin1String("IS")   ? Tok::Is
                     : up == QLatin1String("NULL") ? Tok::Null
                                                   : Tok::Ident;
            return t;
        }
        fail(t.pos, QStringLiteral("caractere inesperado '%1'").arg(c));
    }

private:
    // A reference, not a copy: the text must outlive the lexer.
    const QString& m_s;
    int m_i = 0;
};

} // namespace

// One step of the parsed filter; the kind decides which members count. And, Or and Not use
// operands, the others use the left and right sides, where a negative field index means that the
// literal applies.
struct FilterExpression::Node {
    enum class Kind { And, Or, Not, Compare, Like, IsNull } kind;
    // And / Or: the operands of a run of the same operator, flat, so that a long run is no deeper
    // than one level; Not: its one operand.
    std::vector<std::unique_ptr<Node>> operands;
    // Operands: a field column (>= 0) or a literal.
    int leftField = -1, rightField = -1;
    QString leftLit, rightLit;
    bool leftNumber = false, rightNumber = false;
    QString op;
    bool negate = false;
    // LIKE fast paths
    enum class LikeShape { General, Prefix, Contains, Exact } shape = LikeShape::General;
    // The pattern without its outer '%', filled in by classifyLike for the shapes other than
    // General.
    QString likeCore;
};

namespace {

using Node = FilterExpression::Node;

// Recursive descent with one token of lookahead in m_tok. Each parse method starts with m_tok on
// its first token and leaves it on the first token it did not use. OR binds loosest, then AND,
// then NOT, so a = 1 OR b = 2 AND c = 3 groups the last two comparisons.
class Parser {
public:
    Parser(const QString& text, const FilterExpression::FieldResolver& resolve,
           const FilterExpression::FieldTypeOf& typeOf)
        : m_lex(text)
        , m_resolve(resolve)
        , m_typeOf(typeOf) {
        m_tok = m_lex.next();
    }

    std::unique_ptr<Node> parse() {
        auto n = parseOr();
        // A complete expression followed by more text is an error; without this test the rest
        // would be silently ignored.
        if (m_tok.kind != Tok::End)
            fail(m_tok.pos, QStringLiteral("termo inesperado '%1'").arg(describe(m_tok)));
        return n;
    }

private:
    static QString describe(const Token& t) {
        switch (t.kind) {
        case Tok::End:
            return QStringLiteral("fim");
        case Tok::LParen:
            return QStringLiteral("(");
        case Tok::RParen:
            return QStringLiteral(")");
        case Tok::String:
            return QStringLiteral("'%1'").arg(t.text);
        default:
            return t.text;
        }
    }

    void advance() { m_tok = m_lex.next(); }

    std::unique_ptr<Node> parseOr() {
        auto left = parseAnd();
        // A lone operand is returned as it is, so And and Or nodes have at least two operands.
        if (m_tok.kind != Tok::Or) return left;
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Or;
        n->operands.push_back(std::move(left));
        while (m_tok.kind == Tok::Or) {
            advance();
            n->operands.push_back(parseAnd());
        }
        return n;
    }

    std::unique_ptr<Node> parseAnd() {
        auto left = parseNot();
        if (m_tok.kind != Tok::And) return left;
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::And;
        n->operands.push_back(std::move(left));
        while (m_tok.kind == Tok::And) {
            advance();
            n->operands.push_back(parseNot());
        }
        return n;
    }

    // Parentheses and NOT nest by recursion: bounded, so that no text can exhaust the stack.
    struct Nesting {
        explicit Nesting(Parser& p, int pos)
            : parser(p) {
            // Parentheses and NOT share this counter, so NOT (a = 1) uses two levels while it is
            // being parsed.
            if (++parser.m_depth > FilterExpression::MaxDepth)
                fail(pos, QStringLiteral("aninhamento de parênteses ou NOT além de %1 níveis")
                              .arg(FilterExpression::MaxDepth));
        }
        ~Nesting() { --parser.m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        Parser& parser;
    };

    std::unique_ptr<Node> parseNot() {
        if (m_tok.kind == Tok::Not) {
            const Nesting nesting(*this, m_tok.pos);
            advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Not;
            // Calls itself rather than parsePrimary, so NOT NOT a = 1 is accepted.
            n->operands.push_back(parseNot());
            return n;
        }
        return parsePrimary();
    }

    struct Operand {
        int field = -1;
        QString lit;
        bool number = false;
        QString name; // of the field
        int pos = 0;
    };

    bool numberField(const Operand& o) const {
        // Without a type lookup no field counts as a number field, and quoted literals then stay
        // text.
        if (o.field < 0 || !m_typeOf) return false;
        const FieldType t = m_typeOf(o.field);
        return t == FieldType::Integer || t == FieldType::Float;
    }

    // A literal compared with a number field is read as a number, or refused.
    void readAsNumber(Operand& lit, const Operand& field) const {
        if (lit.field >= 0 || !numberField(field)) return;
        bool ok = false;
        const double v = lit.lit.trimmed().toDouble(&ok);
        if (!ok)
            fail(lit.pos, QStringLiteral("'%1' não é um número para o campo '%2'").arg(lit.lit, field.name));
        // Seventeen significant digits bring back the same double when eval reads the text again.
        // A quoted ' 007 ' against an integer field becomes 7 and is compared as a number.
        lit.lit = QString::number(v, 'g', 17);
        lit.number = true;
    }

    Operand parseOperand() {
        Operand o;
        o.pos = m_tok.pos;
        switch (m_tok.kind) {
        case Tok::Ident:
            // A negative index from the resolver means that the name is unknown.
            o.field = m_resolve(m_tok.text);
            o.name = m_tok.text;
            if (o.field < 0) fail(m_tok.pos, QStringLiteral("campo '%1' desconhecido").arg(m_tok.text));
            break;
        case Tok::String:
            o.lit = m_tok.text;
            break;
        case Tok::Number: {
            bool ok = false;
            // Only the check matters here; the literal is kept as text because against a string
            // field it is compared as text.
            m_tok.text.toDouble(&ok);
            if (!ok) fail(m_tok.pos, QStringLiteral("número inválido %1").arg(m_tok.text));
            o.lit = m_tok.text;
            o.number = true;
            break;
        }
        default:
            fail(m_tok.pos,
                 QStringLiteral("esperado um campo ou um valor, encontrado '%1'").arg(describe(m_tok)));
        }
        advance();
        return o;
    }

    std::unique_ptr<Node> parsePrimary() {
        if (m_tok.kind == Tok::LParen) {
            // Kept aside because advance replaces m_tok, and the message about a missing ')' names
            // the position of its '('.
            const int pos = m_tok.pos;
            const Nesting nesting(*this, pos);
            advance();
            auto n = parseOr();
            if (m_tok.kind != Tok::RParen)
                fail(m_tok.pos, QStringLiteral("esperado ')' para o '(' da posição %1").arg(pos));
            advance();
            // The inner tree is returned directly: parentheses shape the tree but get no node of
            // their own.
            return n;
        }
        Operand left = parseOperand();
        auto n = std::make_unique<Node>();
        n->leftField = left.field;
        n->leftLit = left.lit;
        n->leftNumber = left.number;
        if (m_tok.kind == Tok::Is) {
            advance();
            if (m_tok.kind == Tok::Not) {
                n->negate = true;
                advance();
            }
            if (m_tok.kind != Tok::Null) fail(m_tok.pos, QStringLiteral("esperado NULL após IS"));
            advance();
            if (left.field < 0) fail(m_tok.pos, QStringLiteral("IS NULL exige um campo"));
            n->kind = Node::Kind::IsNull;
            return n;
        }
        bool notLike = false;
        if (m_tok.kind == Tok::Not) {
            notLike = true;
            advance();
            if (m_tok.kind != Tok::Like) fail(m_tok.pos, QStringLiteral("esperado LIKE após NOT"));
        }
        if (m_tok.kind == Tok::Like) {
            advance();
            const Operand right = parseOperand();
            n->kind = Node::Kind::Like;
            n->negate = notLike;
            n->rightField = right.field;
            n->rightLit = right.lit;
            // A pattern held in a field can differ from record to record, so only a literal one
            // can be classified in advance.
            if (right.field < 0) classifyLike(*n);
            return n;
        }
        if (m_tok.kind != Tok::Op)
            fail(m_tok.pos, QStringLiteral("esperado um operador, encontrado '%1'").arg(describe(m_tok)));
        n->kind = Node::Kind::Compare;
        n->op = m_tok.text;
        advance();
        Operand right = parseOperand();
        // At most one of these two calls changes anything, since it needs a literal on one side
        // and a number field on the other; so 10 < QT and QT > 10 are treated alike.
        readAsNumber(left, right);
        readAsNumber(right, left);
        // Copied again because readAsNumber may have rewritten the literal since the node was
        // first filled.
        n->leftLit = left.lit;
        n->leftNumber = left.number;
        n->rightField = right.field;
        n->rightLit = right.lit;
        n->rightNumber = right.number;
        return n;
    }

    // Picks a cheaper test for simple literal patterns: abc% is Prefix, %abc% is Contains, abc is
    // Exact. Patterns such as %abc, a%c or a_c stay General and go through LikeMatch.
    static void classifyLike(Node& n) {
        const QString& p = n.rightLit;
        auto wild = [](QChar c) { return c == u'%' || c == u'_'; };
        // Looks for wildcards between the first and last characters, as those at the ends are
        // judged separately below.
        const bool inner = [&] {
            for (int i = 1; i + 1 < p.size(); ++i)
                if (wild(p.at(i))) return true;
            return false;
        }();
        if (p.isEmpty() || p.contains(u'_') || inner) {
            n.shape = Node::LikeShape::General;
            // Among the patterns that get here, only the empty one has no wildcard; it is an exact
            // match with empty text.
            if (!p.contains(u'%') && !p.contains(u'_')) n.shape = Node::LikeShape::Exact;
            return;
        }
        // The size test keeps a lone % from counting as both ends, which would cut a core of
        // negative length; it ends up General.
        const bool lead = p.startsWith(u'%'), trail = p.endsWith(u'%') && p.size() > 1;
        if (lead && trail) {
            n.shape = Node::LikeShape::Contains;
            n.likeCore = p.mid(1, p.size() - 2);
        } else if (trail) {
            n.shape = Node::LikeShape::Prefix;
            n.likeCore = p.left(p.size() - 1);
        } else if (!lead) {
            n.shape = Node::LikeShape::Exact;
            n.likeCore = p;
        } else {
            n.shape = Node::LikeShape::General;
        }
    }

    Lexer m_lex;
    const FilterExpression::FieldResolver& m_resolve;
    const FilterExpression::FieldTypeOf& m_typeOf;
    Token m_tok;
    int m_depth = 0;
};

// Gives an operand as text. Non-string columns are formatted into scratch and the view points
// there, so scratch must outlive the view, and two operands in use together need one each.
QStringView operandText(const std::vector<Column>& cols, int field, const QString& lit, int rec,
                        QString& scratch) {
    if (field < 0) return lit;
    const Column& c = cols[field];
    if (IsStringType(c.Type())) return c.StringAt(rec);
    scratch = c.Text(rec);
    return scratch;
}

bool numericOperand(const std::vector<Column>& cols, int field, bool isNumberLit) {
    if (field < 0) return isNumberLit;
    const FieldType t = cols[field].Type();
    return t == FieldType::Integer || t == FieldType::Float;
}

// Meant for operands that numericOperand accepted: a column that is not Float is read as an
// integer.
double operandNumber(const std::vector<Column>& cols, int field, const QString& lit, int rec) {
    if (field < 0) return lit.toDouble();
    const Column& c = cols[field];
    return c.Type() == FieldType::Float ? c.FloatAt(rec) : static_cast<double>(c.IntAt(rec));
}

bool eval(const Node& n, const std::vector<Column>& cols, int rec, Qt::CaseSensitivity cs) {
    switch (n.kind) {
    case Node::Kind::And:
        // Stops at the first operand that fails, as the Or case stops at the first that holds.
        return std::all_of(n.operands.begin(), n.operands.end(),
                           [&](const auto& o) { return eval(*o, cols, rec, cs); });
    case Node::Kind::Or:
        return std::any_of(n.operands.begin(), n.operands.end(),
                           [&](const auto& o) { return eval(*o, cols, rec, cs); });
    case Node::Kind::Not:
        return !eval(*n.operands.front(), cols, rec, cs);
    case Node::Kind::IsNull:
        // The comparison with negate acts as an exclusive or: IS NOT NULL flips the answer. LIKE
        // uses the same device below.
        return cols[n.leftField].IsNull(rec) != n.negate;
    case Node::Kind::Like: {
        QString s1;
        const QStringView v = operandText(cols, n.leftField, n.leftLit, rec, s1);
        bool m;
        switch (n.shape) {
        case Node::LikeShape::Prefix:
            m = v.startsWith(n.likeCore, cs);
            break;
        case Node::LikeShape::Contains:
            m = v.contains(n.likeCore, cs);
            break;
        case Node::LikeShape::Exact:
            // An empty core belongs to the empty pattern, for which rightLit is the pattern
            // itself.
            m = v.compare(n.likeCore.isEmpty() ? n.rightLit : n.likeCore, cs) == 0;
            break;
        default: {
            QString s2;
            const QStringView p = operandText(cols, n.rightField, n.rightLit, rec, s2);
            m = LikeMatch(v, p, cs == Qt::CaseInsensitive);
        }
        }
        return m != n.negate;
    }
    case Node::Kind::Compare: {
        int cmp;
        // Numbers are compared when both sides are numeric: two number fields, a number field with
        // a number literal, or two number literals. Otherwise both sides are text, so a string
        // field holding 9 is greater than 10, and one holding 007 does not equal 7.
        const bool numeric =
            (numericOperand(cols, n.leftField, n.leftNumber) && n.rightNumber) ||
            (numericOperand(cols, n.rightField, n.rightNumber) && n.leftNumber) ||
            (n.leftField >= 0 && n.rightField >= 0 && numericOperand(cols, n.leftField, false) &&
             numericOperand(cols, n.rightField, false));
        if (numeric) {
            const double a = operandNumber(cols, n.leftField, n.leftLit, rec);
            const double b = operandNumber(cols, n.rightField, n.rightLit, rec);
            cmp = a < b ? -1 : a > b ? 1 : 0;
        } else {
            QString s1, s2;
            cmp = operandText(cols, n.leftField, n.leftLit, rec, s1)
                      .compare(operandText(cols, n.rightField, n.rightLit, rec, s2), cs);
        }
        if (n.op == u"=") return cmp == 0;
        if (n.op == u"<>") return cmp != 0;
        if (n.op == u"<") return cmp < 0;
        if (n.op == u">") return cmp > 0;
        if (n.op == u"<=") return cmp <= 0;
        // The lexer produces six operators and five are handled above, so this one is >=.
        return cmp >= 0;
    }
    }
    return false;
}

// A string field compared with a literal for equality, or LIKE with a literal prefix or an exact
// pattern: one loop over the column with the literal folded once, most rows refused on their
// length and head alone, without reading their text. Ignoring case takes an ASCII literal (any
// other goes the general way); each row gets the answer eval gives it.
bool keepSimple(const Node& n, const std::vector<Column>& cols, std::vector<int>& records,
                Qt::CaseSensitivity cs) {
    // Returning false means that nothing was done and records is untouched, so Keep can still take
    // the general way.
    if (n.leftField < 0 || n.rightField >= 0) return false;
    bool prefix = false, negate = false;
    QStringView lit;
    if (n.kind == Node::Kind::Compare && n.op == u"=") {
        // A number literal against a string field also comes here, since eval compares that pair
        // as text too.
        lit = n.rightLit;
    } else if (n.kind == Node::Kind::Like && n.shape == Node::LikeShape::Prefix) {
        prefix = true;
        lit = n.likeCore;
        negate = n.negate;
    } else if (n.kind == Node::Kind::Like && n.shape == Node::LikeShape::Exact) {
        lit = n.likeCore.isEmpty() ? n.rightLit : n.likeCore;
        negate = n.negate;
    } else {
        return false;
    }
    const Column& c = cols[n.leftField];
    if (!IsStringType(c.Type())) return false;
    const bool ci = cs == Qt::CaseInsensitive;
    const qsizetype len = lit.size();
    QString folded(len, Qt::Uninitialized);
    for (qsizetype i = 0; i < len; ++i) {
        const char16_t u = lit[i].unicode();
        // Leaving here is still harmless, as records has not been changed yet.
        if (ci && u >= 0x80) return false;
        folded[i] = QChar(ci && u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
    }
    const char16_t* f = reinterpret_cast<const char16_t*>(folded.constData());
    // The compared part of each value's head, against the literal's.
    const qsizetype headLen = std::min<qsizetype>(len, Column::HeadUnits);
    // Keeps the low 16 bits for each compared unit: a two-unit literal gives 0xFFFFFFFF. A full
    // head is handled apart because shifting a 64-bit value by 64 is undefined.
    const quint64 mask = headLen == Column::HeadUnits ? ~quint64(0) : (quint64(1) << (16 * headLen)) - 1;
    const quint64 wanted = Column::HeadOf(folded);
    // Marks bits 7 to 15 of each compared unit; one of them is set exactly when the unit is 0x80
    // or above.
    const quint64 nonAscii = 0xFF80FF80FF80FF80ULL & mask;
    const auto& strings = c.Strings();
    const auto& heads = c.Heads();
    // Case folding of one unit as the comparisons of text do it; with an ASCII literal a unit of a
    // surrogate pair never matches (no character beyond the first plane folds to ASCII).
    auto fold = [](char16_t u) -> char16_t {
        if (u < 0x80) return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u;
        if (QChar::isSurrogate(u)) return 0xFFFF;
        return QChar(u).toCaseFolded().unicode();
    };
    auto unitsMatch = [&](const QString& s, qsizetype from) {
        const char16_t* v = reinterpret_cast<const char16_t*>(s.constData());
        // Reads up to len units of the value, so the length test in matches must come first.
        for (qsizetype i = from; i < len; ++i)
            if (fold(v[i]) != f[i]) return false;
        return true;
    };
    auto matches = [&](int rec) {
        const QString& s = strings[std::size_t(rec)];
        const qsizetype n = s.size();
        // A prefix needs at least as many units as the literal, equality exactly as many.
        if (prefix ? n < len : n != len) return false;
        quint64 h = heads[std::size_t(rec)] & mask;
        if (ci) {
            // Some characters outside ASCII fold into it, such as the Kelvin sign to k, so the
            // whole value is folded unit by unit instead of being refused.
            if (h & nonAscii) return unitsMatch(s, 0);
            // ASCII upper case to lower, four units at once: add 32 where a unit is 'A'..'Z'.
            const quint64 lanes = 0x0001000100010001ULL;
            // Units are below 0x80 here, so no sum carries into its neighbour. For C, 0x43 + 0x3F
            // = 0x82 sets bit 7, while 0x43 + 0x25 = 0x68 in the next line leaves it clear: an
            // upper case letter. For [, 0x5B gives 0x9A and 0x80, both set, so it is left alone.
            const quint64 aboveA = (h + (0x80 - 'A') * lanes) & (0x80 * lanes);
            const quint64 aboveZ = (h + (0x80 - 'Z' - 1) * lanes) & (0x80 * lanes);
            // Moves the marker 0x80 down to 0x20, which is the 32 to add: 0x43 becomes 0x63, c.
            h += ((aboveA & ~aboveZ) >> 2) & mask;
        }
        if (h != wanted) return false;
        // The head has already covered a literal this short, so the value's text is not read.
        if (len <= Column::HeadUnits) return true;
        if (ci) return unitsMatch(s, Column::HeadUnits);
        const char16_t* v = reinterpret_cast<const char16_t*>(s.constData());
        return std::memcmp(v + Column::HeadUnits, f + Column::HeadUnits,
                           std::size_t(len - Column::HeadUnits) * sizeof(char16_t)) == 0;
    };
    // Compacts the list in place: out never passes the record being read, and the kept records
    // stay in order.
    auto out = records.begin();
    for (const int rec : records) {
        // For NOT LIKE, negate is true and the records that do not match are kept.
        if (matches(rec) != negate) *out++ = rec;
    }
    records.erase(out, records.end());
    return true;
}

bool charEq(QChar a, QChar b, bool ci) {
    return ci ? a.toCaseFolded() == b.toCaseFolded() : a == b;
}

} // namespace

// The parser lives only in this body, so text, resolve and typeOf need not outlive the call. Empty
// text is refused, since parseOperand finds no field or value.
FilterExpression::FilterExpression(const QString& text, const FieldResolver& resolve, bool caseInsensitive,
                                   const FieldTypeOf& typeOf)
    : m_caseInsensitive(caseInsensitive) {
    Parser p(text, resolve, typeOf);
    m_root = p.parse();
}

// Defaulted below the full definition of Node, which destroying the tree requires.
FilterExpression::~FilterExpression() = default;

bool FilterExpression::Matches(const std::vector<Column>& columns, int record) const {
    return eval(*m_root, columns, record, m_caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

// Removes from records those that fail the filter and keeps the order of the rest. Both ways must
// agree with Matches, so a change to how eval compares text has to be carried over to keepSimple.
void FilterExpression::Keep(const std::vector<Column>& columns, std::vector<int>& records) const {
    const Qt::CaseSensitivity cs = m_caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (keepSimple(*m_root, columns, records, cs)) return;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](int rec) { return !eval(*m_root, columns, rec, cs); }),
                  records.end());
}

// Makes text usable as a literal in a filter by doubling its quotes, which the lexer turns back
// into single ones: d'agua becomes 'd''agua'.
QString FilterExpression::QuotedLiteral(const QString& text) {
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

// Matches the whole of v against p, where % takes any run of units, even none, and _ exactly one.
// For banana and %na, the first na at index 2 leaves text over, so the match restarts from later
// positions until the na at index 4 reaches the end.
bool LikeMatch(QStringView v, QStringView p, bool ci) {
    // Iterative matcher with one backtrack point for the last '%'.
    qsizetype vi = 0, pi = 0, star = -1, mark = 0;
    while (vi < v.size()) {
        // A % in the pattern is kept out of the plain comparison; otherwise a % in the value would
        // use it up as an ordinary character.
        if (pi < p.size() && (p.at(pi) == u'_' || (p.at(pi) != u'%' && charEq(p.at(pi), v.at(vi), ci)))) {
            ++vi;
            ++pi;
        } else if (pi < p.size() && p.at(pi) == u'%') {
            // Starts by letting % take nothing. Replacing an earlier backtrack point loses no
            // match, since the part before this % was already placed as early as possible.
            star = pi++;
            mark = vi;
        } else if (star >= 0) {
            pi = star + 1;
            // Lets the last % take one more unit and tries the rest of the pattern again from
            // there.
            vi = ++mark;
        } else {
            return false;
        }
    }
    // With the value used up, only trailing % can still match, as they accept nothing; anything
    // else left over means failure.
    while (pi < p.size() && p.at(pi) == u'%')
        ++pi;
    return pi == p.size();
}

} // namespace zul
