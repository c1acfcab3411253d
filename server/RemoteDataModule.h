#pragma once
// A remote data module: a named set of methods, each with its parameter list and a handler that
// runs on the calling connection's thread against that connection's own database connection.

#include "platform/core/Errors.h"
#include "platform/data/DataPacket.h"
#include "platform/db/Connection.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zul::server {

enum class ParamType {
    Code, // text of at most maxWidth printable single-byte characters; null counts as empty
    Text, // text of at most maxWidth printable single-byte characters
    Boolean,
    Packet, // a DataPacket
};

struct ParamSpec {
    QString name; // as the error messages name it
    ParamType type = ParamType::Code;
    int maxWidth = 0;
    bool byRef = false; // the final value goes back in the reply
};

struct CallContext {
    QSqlDatabase& db;
    const db::ConnectionSettings& settings;
    QDeadlineTimer deadline;
    int deadlineMs = 0; // for the messages
    bool IsSqlite() const { return settings.driver == QLatin1String("sqlite"); }
};

struct CallResult {
    std::optional<DataPacket> packet;
    // A packet encoded as its rows were read, for results too large to hold as values (sent in
    // place of packet).
    std::optional<PacketEncoder> encoded;
    std::map<int, QVariant> refs;
};

using Args = std::vector<QVariant>;

struct MethodDef {
    QString name;
    std::vector<ParamSpec> params;
    std::function<CallResult(CallContext&, Args&)> handler;
};

// A method's refusal of a call, with the protocol error code to answer with. The detail (an
// engine's text) goes to the server's log only.
class MethodError : public Exception {
public:
    MethodError(int code, const QString& message, QString detail = {})
        : Exception(message)
        , m_code(code)
        , m_detail(std::move(detail)) {}
    int Code() const { return m_code; }
    const QString& Detail() const { return m_detail; }

private:
    int m_code;
    QString m_detail;
};

// The one answer of a call that ran out of time, read or write: nothing of it was written.
MethodError DeadlineError(const QString& method, int deadlineMs);
// Throws DeadlineError when the call's time is up.
void CheckDeadline(const CallContext& context, const QString& method);

class RemoteDataModule {
public:
    virtual ~RemoteDataModule() = default;
    virtual QString Name() const = 0;
    // Methods are called concurrently from several connections: handlers keep no state of their own.
    virtual const std::vector<MethodDef>& Methods() const = 0;

    const MethodDef* Find(const QString& method) const;
};

// Checks a call's arguments against its parameter list (count, type, width, characters) and
// normalises them (null codes become empty text). Throws MethodError(InvalidParams).
void CheckArgs(const MethodDef& method, Args& args);

} // namespace zul::server
