#pragma once
// Column widths, in characters, of the database's columns: the one table that the records, the
// application server's argument checks and the schema scripts (checked by a test) agree on.

#include <QStringView>

namespace zul::domain::width {

inline constexpr int CDFILIAL = 4;
inline constexpr int NMFILIAL = 30;
inline constexpr int IDCNTRRESC = 1;
inline constexpr int IDFILCENTZUL = 1;
inline constexpr int CDFILCENTZUL = 4;
inline constexpr int CDCLIENTE = 21;
inline constexpr int IDTPIJURCLIE = 1;
inline constexpr int NRINSJURCLIE = 20;
inline constexpr int NMRAZSOCCLIE = 50;
inline constexpr int CDTIPOCARD = 10;
inline constexpr int NMTIPOCARD = 100;
inline constexpr int CDSERVFILI = 5;
inline constexpr int NMSERVICO = 40;
inline constexpr int CDTIPOSERV = 17;
// The menu type's name, " / " and the service's name.
inline constexpr int DSTIPOSERV = NMTIPOCARD + 3 + NMSERVICO;
inline constexpr int IDMARCADO = 1;

// A SelectionList: "_" and each key followed by "_", at most 2000 characters of keys with their
// separators after the leading one.
inline constexpr int SelectionList = 2001;

struct Column {
    const char* name;
    int width;
};

// Every stored column above, by name.
inline constexpr Column kColumns[] = {
    {"CDFILIAL", CDFILIAL},         {"NMFILIAL", NMFILIAL},         {"IDCNTRRESC", IDCNTRRESC},
    {"IDFILCENTZUL", IDFILCENTZUL}, {"CDFILCENTZUL", CDFILCENTZUL}, {"CDCLIENTE", CDCLIENTE},
    {"IDTPIJURCLIE", IDTPIJURCLIE}, {"NRINSJURCLIE", NRINSJURCLIE}, {"NMRAZSOCCLIE", NMRAZSOCCLIE},
    {"CDTIPOCARD", CDTIPOCARD},     {"NMTIPOCARD", NMTIPOCARD},     {"CDSERVFILI", CDSERVFILI},
    {"NMSERVICO", NMSERVICO},       {"CDTIPOSERV", CDTIPOSERV},
};

// The width of a stored column, or -1 when the name is none of them.
constexpr int Of(QStringView column) {
    for (const Column& c : kColumns)
        if (column == QLatin1StringView(c.name)) return c.width;
    return -1;
}

} // namespace zul::domain::width
