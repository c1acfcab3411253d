#include "AccessToken.h"

#include <QCryptographicHash>

namespace zul::server {
namespace {

QByteArray digest(const QString& s) {
    return QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

AccessToken::AccessToken(const QString& token) {
    if (!token.isEmpty()) m_digest = digest(token);
}

bool AccessToken::Matches(const QString& offered) const {
    if (!Required()) return true;
    // Both sides are digests of equal length, so the loop always runs to the end.
    const QByteArray d = digest(offered);
    unsigned diff = 0;
    for (qsizetype i = 0; i < m_digest.size(); ++i)
        diff |= unsigned(quint8(m_digest[i]) ^ quint8(d[i]));
    return diff == 0;
}

} // namespace zul::server
