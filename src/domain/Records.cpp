/*
 * Builds the field lists that give datasets their columns, widths, labels and display flags. Each
 * call returns a fresh vector, so a caller may change its copy freely. The lookup setups pass some
 * of these lists to their queries, and PacketFieldsOf reduces any list to the plain columns of a
 * server packet, so one definition serves both sides. Hidden fields are still part of the record:
 * they carry keys and flags that code reads.
 */
#include "domain/Records.h"

#include "domain/Widths.h"

namespace zul::domain {

namespace {

// A text field of the record, its width from the key widths table; the flags chain on FieldDef.
FieldDef textField(const char* name, int size, const QString& label = QString()) {
    return FieldDef(QLatin1String(name), FieldType::String, size).Label(label);
}

// Labels used by more than one record, kept here so that the same column reads the same in each.
const QString Codigo = QStringLiteral("Código");
const QString Inscricao = QStringLiteral("Inscrição");
const QString RazaoSocial = QStringLiteral("Razão Social");
const QString TipoServico = QStringLiteral("Tipo de Cardápio / Serviço");

} // namespace

std::vector<FieldDef> FilialFields() {
    return {
        textField("CDFILIAL", width::CDFILIAL, Codigo).Required().Mask(QLatin1String(MascaraCdFilial)),
        textField("NMFILIAL", width::NMFILIAL, QStringLiteral("Nome")),
        textField("IDCNTRRESC", width::IDCNTRRESC).Hidden(),
        textField("IDFILCENTZUL", width::IDFILCENTZUL).Hidden(),
        textField("CDFILCENTZUL", width::CDFILCENTZUL).Hidden(),
    };
}

std::vector<FieldDef> FiliaisAgreFields() {
    return {
        textField("CDFILIAL", width::CDFILIAL, Codigo).Required(),
        textField("NMFILIAL", width::NMFILIAL, QStringLiteral("Nome")),
    };
}

// IDTPIJURCLIE is hidden but must stay: InstalaTextoInscricao reads it from the same row to choose
// the mask for NRINSJURCLIE, and throws when the dataset lacks it.
std::vector<FieldDef> ClienteFields() {
    return {
        textField("CDCLIENTE", width::CDCLIENTE, Codigo).Hidden(),
        textField("IDTPIJURCLIE", width::IDTPIJURCLIE).Hidden(),
        textField("NRINSJURCLIE", width::NRINSJURCLIE, Inscricao),
        textField("NMRAZSOCCLIE", width::NMRAZSOCCLIE, RazaoSocial),
    };
}

std::vector<FieldDef> ClieServFields() {
    return {
        textField("CDFILCENTZUL", width::CDFILCENTZUL).Hidden(),
        textField("CDFILIAL", width::CDFILIAL).Hidden(),
        textField("CDTIPOCARD", width::CDTIPOCARD).Hidden(),
        textField("CDSERVFILI", width::CDSERVFILI).Hidden(),
        textField("CDCLIENTE", width::CDCLIENTE).Hidden(),
        textField("NRINSJURCLIE", width::NRINSJURCLIE, Inscricao),
        textField("NMRAZSOCCLIE", width::NMRAZSOCCLIE, RazaoSocial),
        textField("IDTPIJURCLIE", width::IDTPIJURCLIE).Hidden(),
    };
}

// The same five columns, in the same order, that open ClieServFields; a key column added to one
// belongs in the other too.
std::vector<FieldDef> ValidaClieFields() {
    return {
        textField("CDFILCENTZUL", width::CDFILCENTZUL), textField("CDFILIAL", width::CDFILIAL),
        textField("CDTIPOCARD", width::CDTIPOCARD),     textField("CDSERVFILI", width::CDSERVFILI),
        textField("CDCLIENTE", width::CDCLIENTE),
    };
}

// DSTIPOSERV is the one visible column. Its width, 143, is 100 for the menu type, 3 for the
// separator and 40 for the service.
std::vector<FieldDef> TipoCardServFields() {
    return {
        textField("CDTIPOSERV", width::CDTIPOSERV).Hidden().ReadOnly(),
        textField("CDFILCENTZUL", width::CDFILCENTZUL).Hidden(),
        textField("CDTIPOCARD", width::CDTIPOCARD).Hidden(),
        textField("NMTIPOCARD", width::NMTIPOCARD).Hidden(),
        textField("CDFILIAL", width::CDFILIAL).Hidden(),
        textField("CDSERVFILI", width::CDSERVFILI).Hidden(),
        textField("NMSERVICO", width::NMSERVICO).Hidden(),
        textField("DSTIPOSERV", width::DSTIPOSERV, TipoServico).ReadOnly(),
    };
}

// Order matters here: the mark comes first and DSTIPOSERV second, because the picker takes a row's
// text in the chosen list from the field at position 1. Both carry the tag that keeps them out of
// the ordering choices, which leaves NMTIPOCARD and NMSERVICO as the visible fields to order by.
std::vector<FieldDef> TipoCardServAuxFields() {
    return {
        FieldDef(QStringLiteral("IDMARCADO"), FieldType::FixedString, width::IDMARCADO)
            .Tag(TagForaDaOrdenacao),
        textField("DSTIPOSERV", width::DSTIPOSERV, TipoServico)
            .ReadOnly()
            .Tag(TagForaDaOrdenacao)
            .DisplayWidth(56),
        textField("NMTIPOCARD", 0, QStringLiteral("Tipo de Cardápio")),
        textField("NMSERVICO", 0, QStringLiteral("Serviço")),
        textField("CDFILCENTZUL", width::CDFILCENTZUL).Hidden(),
        textField("CDTIPOCARD", width::CDTIPOCARD).Hidden(),
        textField("CDFILIAL", width::CDFILIAL).Hidden(),
        textField("CDSERVFILI", width::CDSERVFILI).Hidden(),
        textField("CDTIPOSERV", width::CDTIPOSERV).Hidden().ReadOnly(),
    };
}

// Copies name, type and size only; labels, masks, tags and flags stay behind. CDFILIAL becomes a
// String of size 4, while the picker's NMTIPOCARD goes out with size 0.
std::vector<PacketField> PacketFieldsOf(const std::vector<FieldDef>& defs) {
    std::vector<PacketField> out;
    out.reserve(defs.size());
    for (const FieldDef& d : defs)
        out.push_back(PacketField{d.name, d.type, d.size});
    return out;
}

} // namespace zul::domain
