#pragma once
// Shared set-up of the grid tests: a three-row client dataset on a data source, a grid in a
// shown window with a second focusable widget, and a recorder of the dataset's events.

#include "EventRecorder.h"
#include "ModelSignalRecorder.h"
#include "ScriptedDialogs.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBGridColumn.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace gridfixture {

inline zul::DataPacket packet(const QStringList& codes, const QStringList& names) {
    zul::DataPacket p({{QStringLiteral("CODIGO"), zul::FieldType::String, 4},
                       {QStringLiteral("NOME"), zul::FieldType::String, 30}});
    for (int i = 0; i < codes.size(); ++i)
        p.AppendRow({codes[i], names.value(i)});
    return p;
}

// The dataset's events in order; a handler can be told to refuse.
struct Recorder {
    QStringList log;
    bool refuseEdit = false;
    QString refusePost; // non-empty: BeforePost raises this text

    void attach(zul::DataSet& ds) {
        zul::testsupport::RecordEvents(
            ds, [this](const char* name) { log << QLatin1String(name); },
            zul::testsupport::Events::RowEvents);
        ds.BeforeEdit = [this](zul::DataSet&) {
            log << QStringLiteral("BeforeEdit");
            if (refuseEdit) zul::Abort();
        };
        ds.BeforePost = [this](zul::DataSet&) {
            log << QStringLiteral("BeforePost");
            if (!refusePost.isEmpty()) throw zul::Exception(refusePost);
        };
    }
    QString take() {
        const QString s = log.join(u' ');
        log.clear();
        return s;
    }
};

struct GridWindow {
    // Declared before the window: its teardown moves the focus and may still cancel or show something.
    zul::ui::ScriptedDialogs dialogs;
    Recorder events;
    zul::ClientDataSet ds;
    zul::DataSource source;
    QWidget window;
    zul::ui::TDBGrid* grid;
    QLineEdit* other;
    // Checks the grid's model through every change a test makes.
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit GridWindow(const QStringList& codes = {"A", "B", "C"},
                        const QStringList& names = {"Ana", "Bia", "Caio"}) {
        ds.setObjectName(QStringLiteral("cdsTeste"));
        ds.AddField({QStringLiteral("CODIGO"), zul::FieldType::String, 4});
        ds.AddField({QStringLiteral("NOME"), zul::FieldType::String, 30});
        ds.SetData(packet(codes, names));
        source.SetDataSet(&ds);
        auto* layout = new QVBoxLayout(&window);
        grid = new zul::ui::TDBGrid(&window);
        grid->setObjectName(QStringLiteral("dbgTeste"));
        other = new QLineEdit(&window);
        other->setObjectName(QStringLiteral("edtOutro"));
        layout->addWidget(grid);
        layout->addWidget(other);
        grid->SetDataSource(&source);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
        events.attach(ds);
        tester = std::make_unique<QAbstractItemModelTester>(
            grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Keys go where the focus is (the grid or its open cell editor).
    QWidget* target() const {
        QWidget* w = QApplication::focusWidget();
        return w ? w : grid;
    }

    // Plays a space-separated key script: key names, or any other word typed as text.
    void play(const QString& script) {
        static const QHash<QString, QPair<int, Qt::KeyboardModifiers>> keys = {
            {"Insert", {Qt::Key_Insert, Qt::NoModifier}},
            {"Down", {Qt::Key_Down, Qt::NoModifier}},
            {"Up", {Qt::Key_Up, Qt::NoModifier}},
            {"Esc", {Qt::Key_Escape, Qt::NoModifier}},
            {"Enter", {Qt::Key_Return, Qt::NoModifier}},
            {"F2", {Qt::Key_F2, Qt::NoModifier}},
            {"Tab", {Qt::Key_Tab, Qt::NoModifier}},
            {"Backspace", {Qt::Key_Backspace, Qt::NoModifier}},
            {"CtrlDel", {Qt::Key_Delete, Qt::ControlModifier}},
            {"CtrlEnd", {Qt::Key_End, Qt::ControlModifier}},
            {"CtrlHome", {Qt::Key_Home, Qt::ControlModifier}},
        };
        for (const QString& word : script.split(u' ', Qt::SkipEmptyParts)) {
            if (const auto it = keys.find(word); it != keys.end())
                QTest::keyClick(target(), static_cast<Qt::Key>(it->first), it->second);
            else
                for (QChar ch : word)
                    QTest::keyClicks(target(), QString(ch));
        }
    }

    QString value(const char* field) { return ds.FieldByName(QLatin1String(field))->AsString(); }
};

inline QString stateName(zul::DataSetState s) {
    return zul::testsupport::StateName(s).toLower();
}

} // namespace gridfixture
