// An SQL text with named parameters, as a screen or a test writes it: each :NAME becomes one ?.

#include "FuzzInput.h"
#include "platform/db/SqlParams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString sql = fuzz::Text(data, size);
    const zul::db::PositionalSql out = zul::db::ToPositional(sql);
    fuzz::Require(out.text.count(u'?') == sql.count(u'?') + out.names.size(), "one ? per parameter");
    for (const QString& name : out.names)
        fuzz::Require(!name.isEmpty(), "no parameter without a name");
    // Each ":NAME" (two characters at least) becomes one "?"; nothing else is added.
    fuzz::Require(out.text.size() <= sql.size() - out.names.size(), "the text only shrinks by the names");
    return 0;
}
