/*
 * Stands between a decoded request and a method's handler: it looks the method up by name, checks
 * and normalises the arguments in place, and builds the refusals of bad arguments and of calls out
 * of time. The refusals are MethodError exceptions that carry the protocol code to answer with.
 */
#include "RemoteDataModule.h"

#include "platform/net/Message.h"
#include "platform/text/TextRoutines.h"

namespace zul::server {
namespace {

QString describe(const MethodDef& m, std::size_t i) {
    return QStringLiteral("%1: o argumento %2 (%3)").arg(m.name).arg(i + 1).arg(m.params[i].name);
}

} // namespace

// Returned, not thrown, so the caller chooses where to throw it. Its text promises that nothing
// was written, so it fits only where the call's changes are not committed.
MethodError DeadlineError(const QString& method, int deadlineMs) {
    return MethodError(
        net::DeadlineExceeded,
        QStringLiteral("%1 não terminou dentro do prazo de %2 ms do servidor; nada foi gravado.")
            .arg(method)
            .arg(deadlineMs));
}

void CheckDeadline(const CallContext& context, const QString& method) {
    if (context.deadline.hasExpired()) throw DeadlineError(method, context.deadlineMs);
}

const MethodDef* RemoteDataModule::Find(const QString& method) const {
    // By reference: the address of m goes to the caller and is valid only as long as the vector
    // behind Methods().
    for (const auto& m : Methods())
        if (m.name == method) return &m;
    return nullptr;
}

void CheckArgs(const MethodDef& m, Args& args) {
    // Comes first because the loop below indexes params by argument position.
    if (args.size() != m.params.size())
        throw MethodError(net::InvalidParams, QStringLiteral("%1 espera %2 argumento(s) e recebeu %3.")
                                                  .arg(m.name)
                                                  .arg(m.params.size())
                                                  .arg(args.size()));
    for (std::size_t i = 0; i < args.size(); ++i) {
        const ParamSpec& p = m.params[i];
        QVariant& a = args[i];
        const int type = a.metaType().id();
        switch (p.type) {
        case ParamType::Code:
        case ParamType::Text: {
            // A null Code is replaced in args itself, so the handler sees empty text. A null Text
            // goes on to the type check and is refused.
            if (!a.isValid() && p.type == ParamType::Code) {
                a = QString();
                break;
            }
            if (type != QMetaType::QString)
                throw MethodError(net::InvalidParams,
                                  QStringLiteral("%1 deve ser texto.").arg(describe(m, i)));
            const QString s = a.toString();
            // A ParamSpec left at its default maxWidth of 0 accepts only empty text.
            if (s.size() > p.maxWidth)
                throw MethodError(net::InvalidParams, QStringLiteral("%1 tem %2 caracteres; o máximo é %3.")
                                                          .arg(describe(m, i))
                                                          .arg(s.size())
                                                          .arg(p.maxWidth));
            // A zero-based index, negative when no character is refused. The message counts from 1
            // and pads the code to four hex digits: a refused tab at the start reads as position
            // 1, U+0009.
            const int bad = text::FirstNonPrintableSingleByte(s);
            if (bad >= 0)
                throw MethodError(net::InvalidParams,
                                  QStringLiteral("%1 tem um caractere não permitido na posição %2 (U+%3).")
                                      .arg(describe(m, i))
                                      .arg(bad + 1)
                                      .arg(uint(s.at(bad).unicode()), 4, 16, QLatin1Char('0')));
            break;
        }
        case ParamType::Boolean:
            if (type != QMetaType::Bool)
                throw MethodError(net::InvalidParams,
                                  QStringLiteral("%1 deve ser booleano.").arg(describe(m, i)));
            break;
        case ParamType::Packet:
            if (!net::IsPacket(a))
                throw MethodError(net::InvalidParams,
                                  QStringLiteral("%1 deve ser um pacote de dados.").arg(describe(m, i)));
            break;
        }
    }
}

} // namespace zul::server
