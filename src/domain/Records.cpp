#include "domain/Records.h"

namespace zul::domain {

namespace {

FieldDef shown(const char* name, int size, const QString& label = QString())
{
    FieldDef d;
    d.name = QLatin1String(name);
    d.size = size;
    d.displayLabel = label;
    return d;
}

FieldDef hidden(const char* name, int size, const QString& label = QString())
{
    FieldDef d = shown(name, size, label);
    d.visible = false;
    return d;
}

FieldDef readOnly(FieldDef d)
{
    d.readOnly = true;
    return d;
}

FieldDef required(FieldDef d)
{
    d.required = true;
    return d;
}

FieldDef tagged(FieldDef d, int tag)
{
    d.tag = tag;
    return d;
}

const QString Codigo = QStringLiteral("Código");
const QString Inscricao = QStringLiteral("Inscrição");
const QString RazaoSocial = QStringLiteral("Razão Social");
const QString TipoServico = QStringLiteral("Tipo de Cardápio / Serviço");

} // namespace

std::vector<FieldDef> FilialFields()
{
    FieldDef code = required(shown("CDFILIAL", 4, Codigo));
    code.editMask = QLatin1String(MascaraCdFilial);
    return {
        code,
        shown("NMFILIAL", 30, QStringLiteral("Nome")),
        hidden("IDCNTRRESC", 1),
        hidden("IDFILCENTZUL", 1),
        hidden("CDFILCENTZUL", 4),
    };
}

std::vector<FieldDef> FiliaisAgreFields()
{
    return {
        required(shown("CDFILIAL", 4, Codigo)),
        shown("NMFILIAL", 30, QStringLiteral("Nome")),
    };
}

std::vector<FieldDef> ClienteFields()
{
    return {
        hidden("CDCLIENTE", 21, Codigo),
        hidden("IDTPIJURCLIE", 1),
        shown("NRINSJURCLIE", 20, Inscricao),
        shown("NMRAZSOCCLIE", 50, RazaoSocial),
    };
}

std::vector<FieldDef> ClieServFields()
{
    return {
        hidden("CDFILCENTZUL", 4),
        hidden("CDFILIAL", 4),
        hidden("CDTIPOCARD", 10),
        hidden("CDSERVFILI", 5),
        hidden("CDCLIENTE", 21),
        shown("NRINSJURCLIE", 20, Inscricao),
        shown("NMRAZSOCCLIE", 50, RazaoSocial),
        hidden("IDTPIJURCLIE", 1),
    };
}

std::vector<FieldDef> ValidaClieFields()
{
    return {
        shown("CDFILCENTZUL", 4),
        shown("CDFILIAL", 4),
        shown("CDTIPOCARD", 10),
        shown("CDSERVFILI", 5),
        shown("CDCLIENTE", 21),
    };
}

std::vector<FieldDef> TipoCardServFields()
{
    return {
        readOnly(hidden("CDTIPOSERV", 17)),
        hidden("CDFILCENTZUL", 4),
        hidden("CDTIPOCARD", 10),
        hidden("NMTIPOCARD", 100),
        hidden("CDFILIAL", 4),
        hidden("CDSERVFILI", 5),
        hidden("NMSERVICO", 40),
        readOnly(shown("DSTIPOSERV", 143, TipoServico)),
    };
}

std::vector<FieldDef> TipoCardServAuxFields()
{
    FieldDef mark = tagged(shown("IDMARCADO", 1), TagForaDaOrdenacao);
    mark.type = FieldType::FixedString;
    FieldDef description = tagged(readOnly(shown("DSTIPOSERV", 143, TipoServico)), TagForaDaOrdenacao);
    description.displayWidth = 56;
    return {
        mark,
        description,
        shown("NMTIPOCARD", 0, QStringLiteral("Tipo de Cardápio")),
        shown("NMSERVICO", 0, QStringLiteral("Serviço")),
        hidden("CDFILCENTZUL", 4),
        hidden("CDTIPOCARD", 10),
        hidden("CDFILIAL", 4),
        hidden("CDSERVFILI", 5),
        readOnly(hidden("CDTIPOSERV", 17)),
    };
}

std::vector<PacketField> PacketFieldsOf(const std::vector<FieldDef>& defs)
{
    std::vector<PacketField> out;
    out.reserve(defs.size());
    for (const FieldDef& d : defs)
        out.push_back(PacketField{d.name, d.type, d.size});
    return out;
}

} // namespace zul::domain
