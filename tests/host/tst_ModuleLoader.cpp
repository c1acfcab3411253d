// The host's module loader: load on demand, entry order, clear errors, unload.

#include "ModuleLoader.h"
#include "platform/core/Errors.h"

#include <QTemporaryDir>
#include <QtTest>

using zul::host::ModuleLoader;

// Loads small fake packages through ModuleLoader and watches them from two sides. The packages
// record their entry calls in a file named by an environment variable, which Calls() reads back,
// and Mapped() looks in the process's memory map to tell whether a library is really loaded or
// gone. init() runs before each test and resets the record, so the expected call lists cover one
// test alone.
class tst_ModuleLoader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void callsEntriesInPackageOrder();
    void refusesBrokenModules_data();
    void refusesBrokenModules();
    void failedInitializeStopsTheLoad();

private:
    // The calls the fake packages recorded since the test began, joined by ";".
    QString Calls() const;
    // Whether the module file is mapped into this process.
    static bool Mapped(const QString& file);
    QTemporaryDir m_log;
};

void tst_ModuleLoader::init() {
    QVERIFY(m_log.isValid());
    const QString path = m_log.filePath(QStringLiteral("calls.txt"));
    // A missing file reads as no calls, so each test starts from an empty record.
    QFile::remove(path);
    qputenv("ZUL_FAKE_CALLS", QFile::encodeName(path));
}

QString tst_ModuleLoader::Calls() const {
    QFile file(m_log.filePath(QStringLiteral("calls.txt")));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    // Trimming first removes the last line break, so two recorded lines become
    // "Initialize;IniProc" with no ";" at the end.
    return QString::fromUtf8(file.readAll()).trimmed().replace(QLatin1Char('\n'), QLatin1Char(';'));
}

bool tst_ModuleLoader::Mapped(const QString& file) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) qFatal("cannot read /proc/self/maps");
    // The map lists resolved paths, hence the canonical form; the file must exist, since that form
    // is empty otherwise.
    return QString::fromUtf8(maps.readAll()).contains(QFileInfo(file).canonicalFilePath());
}

void tst_ModuleLoader::callsEntriesInPackageOrder() {
    const QString file = QStringLiteral(ZUL_FAKE_MODULE_DIR "/libPKG_ZULTESTE.so");
    QVERIFY(!Mapped(file));
    {
        // The inner block ends the loader's life, which must bring the Finalize call and the
        // unloading checked after it.
        ModuleLoader loader(QStringLiteral(ZUL_FAKE_MODULE_DIR));
        QVERIFY(!loader.IsLoaded(QStringLiteral("ZULTESTE")));
        loader.Open(QStringLiteral("ZULTESTE"));
        // The same module in another case: it is not initialized again, but its IniProc runs once
        // more, as the recorded calls show below.
        loader.Open(QStringLiteral("zulteste"));
        QVERIFY(loader.IsLoaded(QStringLiteral("ZULTESTE")));
        QCOMPARE(loader.Units(QStringLiteral("ZULTESTE")), (QStringList{"UnidadeB", "UnidadeA"}));
        QCOMPARE(loader.Description(QStringLiteral("ZULTESTE")), QStringLiteral("Tela de teste"));
        QVERIFY(Mapped(file));
    }
    QCOMPARE(Calls(), QStringLiteral("Initialize;IniProc;IniProc;Finalize"));
    QVERIFY(!Mapped(file));
}

void tst_ModuleLoader::failedInitializeStopsTheLoad() {
    const QString file = QStringLiteral(ZUL_FAKE_MODULE_DIR "/libPKG_ZULFALHAINICIO.so");
    ModuleLoader loader(QStringLiteral(ZUL_FAKE_MODULE_DIR));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The module showed its error itself: the load ends silently, and a second try starts over.
        bool silent = false;
        // EAbort is caught first, since handlers are tried in order, and it alone counts as a
        // silent end.
        try {
            loader.Open(QStringLiteral("ZULFALHAINICIO"));
        } catch (const zul::EAbort&) {
            silent = true;
        } catch (const zul::Exception& e) {
            QFAIL(qPrintable(e.Message()));
        }
        QVERIFY(silent);
        QVERIFY(!loader.IsLoaded(QStringLiteral("ZULFALHAINICIO")));
        QVERIFY(!Mapped(file));
    }
    // A module whose Initialize failed has nothing to finalize, so no Finalize may follow the two
    // recorded calls.
    loader.UnloadAll();
    QCOMPARE(Calls(), QStringLiteral("Initialize;Initialize"));
}

void tst_ModuleLoader::refusesBrokenModules_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing module") << "ZULAUSENTE"
                                    << "Módulo PKG_ZULAUSENTE não encontrado em \"" ZUL_FAKE_MODULE_DIR "\".";
    QTest::newRow("missing entry") << "ZULSEMENTRADA"
                                   << "O módulo PKG_ZULSEMENTRADA não exporta a entrada \"IniProc\".";
    QTest::newRow("not a library") << "ZULCORROMPIDO"
                                   << "Não foi possível carregar o módulo PKG_ZULCORROMPIDO:";
    QTest::newRow("code with a path") << "../ZULTESTE"
                                      << "Código de módulo inválido: \"../ZULTESTE\".";
    QTest::newRow("empty code") << ""
                                << "Código de módulo inválido: \"\".";
}

void tst_ModuleLoader::refusesBrokenModules() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"libPKG_ZULSEMENTRADA.so"})
        QVERIFY(
            QFile::copy(QStringLiteral(ZUL_FAKE_MODULE_DIR "/") + QLatin1String(name), dir.filePath(name)));
    QFile junk(dir.filePath(QStringLiteral("libPKG_ZULCORROMPIDO.so")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a shared object");
    junk.close();

    // The missing module is looked for in the fixed folder, because its expected message names
    // that folder in full; the temporary path is unknown when the rows are written.
    ModuleLoader loader(code == QLatin1String("ZULAUSENTE") ? QStringLiteral(ZUL_FAKE_MODULE_DIR)
                                                            : dir.path());
    try {
        loader.Open(code);
        QFAIL("module opened");
    } catch (const zul::Exception& e) {
        // Only the beginning is compared, since the row for a broken library stops at the colon
        // and leaves the details after it open.
        QVERIFY2(e.Message().startsWith(message), qPrintable(e.Message()));
    }
    QVERIFY(!loader.IsLoaded(QStringLiteral("ZULSEMENTRADA")));
    // A module with a missing entry is refused before any of its entries runs.
    QCOMPARE(Calls(), QString());
}

QTEST_GUILESS_MAIN(tst_ModuleLoader)
#include "tst_ModuleLoader.moc"
