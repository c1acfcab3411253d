#include "Log.h"

#include <QDateTime>
#include <cstdio>
#include <mutex>

namespace zul::server {

void LogLine(const QString& text)
{
    static std::mutex mutex;
    const QByteArray line = QStringLiteral("%1 zul-appserver: %2\n")
                                .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), text)
                                .toUtf8();
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace zul::server
