#include "Log.h"

#include <QDateTime>
#include <cstdio>
#include <mutex>

namespace zul::server {

void LogLine(const QString& text) noexcept {
    static std::mutex mutex;
    try {
        // Text from clients (method names, codes) must not be able to forge a line of its own.
        QString clean = text;
        for (QChar& c : clean)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('?');
        const QByteArray line = QStringLiteral("%1 zul-appserver: %2\n")
                                    .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), clean)
                                    .toUtf8();
        std::lock_guard lock(mutex);
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
        std::fflush(stderr);
    } catch (...) {
        // A line that cannot be made is lost; the caller goes on.
        std::fputs("zul-appserver: (linha de registro perdida)\n", stderr);
    }
}

} // namespace zul::server
