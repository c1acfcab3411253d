#pragma once
// The platform's exception types. Every UI handler catches them at its boundary;
// Qt never sees an exception unwind through it.

#include <QByteArray>
#include <QString>
#include <exception>

namespace zul {

// Base of every error the platform raises; carries the text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A silent abort: stops the action in progress and shows nothing.
class EAbort : public Exception {
public:
    EAbort();
};

// Misuse of a dataset or field (wrong state, unknown field, value that does not fit).
class EDataSetError : public Exception {
public:
    using Exception::Exception;
};

// An error reported by a database engine, with the engine's message.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A failed application-server call: connection, protocol or a failure reply.
class EServerError : public Exception {
public:
    using Exception::Exception;
};

// Malformed input to a parser or decoder (filter expressions, packets, frames).
class EParseError : public Exception {
public:
    using Exception::Exception;
};

// Raises a silent abort.
[[noreturn]] void Abort();

} // namespace zul
