#pragma once
// The shared secret a server may demand of every connection. Held hashed; compared in constant time.

#include <QByteArray>
#include <QString>

namespace zul::server {

class AccessToken {
public:
    AccessToken() = default;
    explicit AccessToken(const QString& token);

    bool Required() const { return !m_digest.isEmpty(); }
    // Time independent of where the offered token differs, and of its length.
    bool Matches(const QString& offered) const;

private:
    QByteArray m_digest;
};

} // namespace zul::server
