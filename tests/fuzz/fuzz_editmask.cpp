// An edit mask (first line) and a value (the rest) as a field's definition and the database give
// them: laid into the mask, stripped again, translated for the line edit.

#include "FuzzInput.h"
#include "platform/text/EditMask.h"

using zul::text::EditMask;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzz::Text(data, size);
    const qsizetype eol = text.indexOf(u'\n');
    const QString mask = eol < 0 ? text : text.left(eol);
    const QString value = eol < 0 ? QString() : text.mid(eol + 1);

    const EditMask m(mask);
    const QString shown = m.Format(value);
    fuzz::Require(shown.size() >= value.size(), "formatting hides nothing of the value");
    fuzz::Require(shown == zul::text::FormatMaskText(mask, value), "FormatMaskText formats as the mask does");
    m.Strip(shown);
    m.Strip(value);
    m.IsComplete(shown);
    m.ToQtInputMask();
    return 0;
}
