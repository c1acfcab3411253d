#include "domain/Records.h"

#include "domain/Widths.h"

namespace zul::domain {

namespace {

FieldDef shown(const char* name, int size, const QString& label = QString()) {
    FieldDef d;
    d.name = QLatin1String(name);
    d.size = size;
    d.displayLabel = label;
    return d;
}

FieldDef hidden(const char* name, int size, const QString& label = QString()) {
    FieldDef d = shown(name, size, label);
    d.visible = false;
    return d;
}

FieldDef readOnly(FieldDef d) {
    d.readOnly = true;
    return d;
}

FieldDef required(FieldDef d) {
    d.required = true;
    return d;
}

FieldDef tagged(FieldDef d, int tag) {
    d.tag = tag;
    return d;
}

const QString Codigo = QStringLiteral("Código");
const QString Inscricao = QStringLiteral("Inscrição");
const QString RazaoSocial = QStringLiteral("Razão Social");
const QString TipoServico = QStringLiteral("Tipo de Cardápio / Serviço");

} // namespace

std::vector<FieldDef> FilialFields() {
    FieldDef code = required(shown("CDFILIAL", width::CDFILIAL, Codigo));
    code.editMask = QLatin1String(MascaraCdFilial);
    return {
        code,
        shown("NMFILIAL", width::NMFILIAL, QStringLiteral("Nome")),
        hidden("IDCNTRRESC", width::IDCNTRRESC),
        hidden("IDFILCENTZUL", width::IDFILCENTZUL),
        hidden("CDFILCENTZUL", width::CDFILCENTZUL),
    };
}

std::vector<FieldDef> FiliaisAgreFields() {
    return {
        required(shown("CDFILIAL", width::CDFILIAL, Codigo)),
        shown("NMFILIAL", width::NMFILIAL, QStringLiteral("Nome")),
    };
}

std::vector<FieldDef> ClienteFields() {
    return {
        hidden("CDCLIENTE", width::CDCLIENTE, Codigo),
        hidden("IDTPIJURCLIE", width::IDTPIJURCLIE),
        shown("NRINSJURCLIE", width::NRINSJURCLIE, Inscricao),
        shown("NMRAZSOCCLIE", width::NMRAZSOCCLIE, RazaoSocial),
    };
}

std::vector<FieldDef> ClieServFields() {
    return {
        hidden("CDFILCENTZUL", width::CDFILCENTZUL),
        hidden("CDFILIAL", width::CDFILIAL),
        hidden("CDTIPOCARD", width::CDTIPOCARD),
        hidden("CDSERVFILI", width::CDSERVFILI),
        hidden("CDCLIENTE", width::CDCLIENTE),
        shown("NRINSJURCLIE", width::NRINSJURCLIE, Inscricao),
        shown("NMRAZSOCCLIE", width::NMRAZSOCCLIE, RazaoSocial),
        hidden("IDTPIJURCLIE", width::IDTPIJURCLIE),
    };
}

std::vector<FieldDef> ValidaClieFields() {
    return {
        shown("CDFILCENTZUL", width::CDFILCENTZUL), shown("CDFILIAL", width::CDFILIAL),
        shown("CDTIPOCARD", width::CDTIPOCARD),     shown("CDSERVFILI", width::CDSERVFILI),
        shown("CDCLIENTE", width::CDCLIENTE),
    };
}

std::vector<FieldDef> TipoCardServFields() {
    return {
        readOnly(hidden("CDTIPOSERV", width::CDTIPOSERV)),
        hidden("CDFILCENTZUL", width::CDFILCENTZUL),
        hidden("CDTIPOCARD", width::CDTIPOCARD),
        hidden("NMTIPOCARD", width::NMTIPOCARD),
        hidden("CDFILIAL", width::CDFILIAL),
        hidden("CDSERVFILI", width::CDSERVFILI),
        hidden("NMSERVICO", width::NMSERVICO),
        readOnly(shown("DSTIPOSERV", width::DSTIPOSERV, TipoServico)),
    };
}

std::vector<FieldDef> TipoCardServAuxFields() {
    FieldDef mark = tagged(shown("IDMARCADO", width::IDMARCADO), TagForaDaOrdenacao);
    mark.type = FieldType::FixedString;
    FieldDef description =
        tagged(readOnly(shown("DSTIPOSERV", width::DSTIPOSERV, TipoServico)), TagForaDaOrdenacao);
    description.displayWidth = 56;
    return {
        mark,
        description,
        shown("NMTIPOCARD", 0, QStringLiteral("Tipo de Cardápio")),
        shown("NMSERVICO", 0, QStringLiteral("Serviço")),
        hidden("CDFILCENTZUL", width::CDFILCENTZUL),
        hidden("CDTIPOCARD", width::CDTIPOCARD),
        hidden("CDFILIAL", width::CDFILIAL),
        hidden("CDSERVFILI", width::CDSERVFILI),
        readOnly(hidden("CDTIPOSERV", width::CDTIPOSERV)),
    };
}

std::vector<PacketField> PacketFieldsOf(const std::vector<FieldDef>& defs) {
    std::vector<PacketField> out;
    out.reserve(defs.size());
    for (const FieldDef& d : defs)
        out.push_back(PacketField{d.name, d.type, d.size});
    return out;
}

} // namespace zul::domain
