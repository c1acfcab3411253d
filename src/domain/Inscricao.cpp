#include "domain/Inscricao.h"

#include "platform/core/Errors.h"
#include "platform/data/DataSet.h"
#include "platform/text/EditMask.h"
#include "platform/text/TextRoutines.h"

namespace zul::domain {

namespace {
const QString KindField = QStringLiteral("IDTPIJURCLIE");
}

QString TextoInscricao(const QString& kind, const QString& stored, InscricaoBlank blank) {
    if (blank == InscricaoBlank::AsStored && text::EmptyString(stored)) return stored;
    return text::FormatMaskText(text::PictPess(kind), stored);
}

void InstalaTextoInscricao(Field& field, InscricaoBlank blank) {
    DataSet* dataSet = field.Dataset();
    if (!dataSet || !dataSet->FindField(KindField))
        throw EDataSetError(QStringLiteral("O campo %1 precisa do campo %2 no mesmo conjunto de dados.")
                                .arg(field.FieldName(), KindField));
    // The handler runs while a grid paints: it looks the kind up by name each time (fields may
    // be redefined while the dataset is closed) and never throws.
    field.OnGetText = [blank](Field& sender, QString& text, bool) {
        const Field* kind = sender.Dataset()->FindField(KindField);
        text = TextoInscricao(kind ? kind->AsString() : QString(), sender.AsString(), blank);
    };
}

} // namespace zul::domain
