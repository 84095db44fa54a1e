// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's command line: what it takes, --help and --version answered with no display at
// all, and a profile named on it reaching the target as the settings the editor starts with.
#include "EditorArguments.h"
#include "FactoryValues.h"
#include "SimProcess.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tonvara;
using Action = EditorArguments::Action;

namespace {

// The editor's path is compiled in as TONVARA_EDITOR_PROGRAM.
QString editorProgram()
{
    return QStringLiteral(TONVARA_EDITOR_PROGRAM);
}

// The environment of a machine with no display of any kind.
QProcessEnvironment withoutDisplay()
{
    // QT_QPA_PLATFORM goes too, so no platform setting is left for the editor to open a window
    // with.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// status stays -1 when the editor timed out or did not exit normally.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Waits up to 30 s; on timeout the editor is killed and the empty Run comes back, failing any
// status check.
Run runEditor(const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess editor;
    editor.setProcessEnvironment(env);
    editor.start(editorProgram(), arguments);
    Run run;
    if (!editor.waitForFinished(30000)) {
        editor.kill();
        editor.waitForFinished();
        return run;
    }
    run.status = editor.exitStatus() == QProcess::NormalExit ? editor.exitCode() : -1;
    run.out = QString::fromUtf8(editor.readAllStandardOutput());
    run.err = QString::fromUtf8(editor.readAllStandardError());
    return run;
}

} // namespace

class TestEditorCommandLine : public QObject
{
    Q_OBJECT
  private slots:
    void arguments_data();
    void arguments();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void profileArgumentIsWhatTheTargetGets();
};

// The rows fix the precedence: -h or --help wins even after a profile or an unknown option, "--"
// makes every later word a profile, and non-ASCII names and backslash paths pass through
// unchanged. Action is stored as an int for the data column.
void TestEditorCommandLine::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("error");
    const int run = int(Action::Run), help = int(Action::Help), version = int(Action::Version),
              usage = int(Action::UsageError);
    QTest::newRow("nothing") << QStringList() << run << QString() << QString();
    QTest::newRow("a profile") << QStringList{u"Café 2.Lumaroch"_qs} << run
                               << u"Café 2.Lumaroch"_qs << QString();
    QTest::newRow("a Windows path") << QStringList{u"C:\\Users\\Zoë\\Stage.Lumaroch"_qs} << run
                                    << u"C:\\Users\\Zoë\\Stage.Lumaroch"_qs << QString();
    QTest::newRow("a name starting with - after --") << QStringList{"--", "-odd.Lumaroch"} << run
                                                     << "-odd.Lumaroch" << QString();
    QTest::newRow("--help") << QStringList{"--help"} << help << QString() << QString();
    QTest::newRow("-h after a profile") << QStringList{"a.Lumaroch", "-h"} << help << QString()
                                        << QString();
    QTest::newRow("--help after an unknown option")
        << QStringList{"--bogus", "--help"} << help << QString() << QString();
    QTest::newRow("--help after -- is a profile") << QStringList{"--", "--help"} << run
                                                  << "--help" << QString();
    QTest::newRow("--version") << QStringList{"--version"} << version << QString() << QString();
    QTest::newRow("unknown option") << QStringList{"--port", "COM3"} << usage << QString()
                                    << "unknown option '--port'";
    QTest::newRow("two profiles") << QStringList{"a.Lumaroch", "b.Lumaroch"} << usage << QString()
                                  << "one profile at a time ('a.Lumaroch' and 'b.Lumaroch')";
    QTest::newRow("empty name") << QStringList{""} << usage << QString()
                                << "an empty profile name";
}

// Parses in-process with no editor started; comparing all three fields also requires help and
// version to leave profile and error empty.
void TestEditorCommandLine::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, profile);
    QFETCH(QString, error);
    const EditorArguments parsed = parseEditorArguments(arguments);
    QCOMPARE(int(parsed.action), action);
    QCOMPARE(parsed.profile, profile);
    QCOMPARE(parsed.error, error);
}

// Each expected entry is a line prefix, so the description after "  -h, --help" may change freely.
void TestEditorCommandLine::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // lines the output holds
    QTest::newRow("--help") << QStringList{"--help"}
                            << QStringList{"Usage: tonvara [PROFILE]", "  -h, --help",
                                           "  TONVARA_PORTS", "  QT_QPA_PLATFORM"};
    QTest::newRow("-h with a profile") << QStringList{"x.Lumaroch", "-h"}
                                       << QStringList{"Usage: tonvara [PROFILE]"};
    QTest::newRow("--version") << QStringList{"--version"}
                               << QStringList{QStringLiteral("tonvara %1").arg(TONVARA_VERSION)};
}

// Success means empty stderr, exit code 0, and a stdout line starting with each expected prefix,
// all while no display was available.
void TestEditorCommandLine::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    const Run run = runEditor(arguments, withoutDisplay());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    for (const QString &line : expected) {
        const bool found = std::any_of(lines.begin(), lines.end(),
                                       [&line](const QString &l) { return l.startsWith(line); });
        QVERIFY2(found, qPrintable(QStringLiteral("no line '%1' in:\n%2").arg(line, run.out)));
    }
}

// Started with a profile, the editor holds its values when it connects, so the target gets them
// with the synchronisation of the modes on screen (MUSIC1 57Hz: live write, group 0, address 0).
void TestEditorCommandLine::profileArgumentIsWhatTheTargetGets()
{
    // The value must differ from the factory one, or the final check could not tell the profile's
    // value from the default.
    const int value = 3;
    QVERIFY(factoryStore().cellAt(TableId::Music, 0, 0).value != value);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Café 2.Lumaroch"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An INI profile with CRLF line endings that sets only that one cell.
    file.write(QStringLiteral("[Main]\r\nType=ORB-350TZ\r\nMusic0.0=%1\r\n").arg(value).toUtf8());
    file.close();

    SimProcess sim;
    // The run looks for frames in the traced traffic, which the simulator writes only with
    // --trace.
    QVERIFY2(sim.start({QStringLiteral("--trace")}), qPrintable(sim.errorString()));
    // CTest gives the offscreen platform with a screen the editor accepts; the editor inherits it.
    QVERIFY2(qEnvironmentVariable("QT_QPA_PLATFORM").contains(QLatin1String("configfile=")),
             "run through ctest: the editor needs the offscreen platform with a screen");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The simulator's device reaches the editor through TONVARA_PORTS, the variable --help lists.
    env.insert(QStringLiteral("TONVARA_PORTS"), sim.device());
    QProcess editor;
    editor.setProcessEnvironment(env);
    // The editor's own output goes straight into the test log, which helps when the wait below
    // times out.
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.start(editorProgram(), {path});
    QVERIFY(editor.waitForStarted());
    // The write of the profile's value to group 0, mode 0, address 0, as it would appear in the
    // trace.
    const QString frame = SimProcess::frameText(0x02, 0, 0, 0, value);
    // Bounded: the scan starts 100 ms after the window and connects within a second or two.
    QTRY_VERIFY_WITH_TIMEOUT(sim.framesTraced().contains(frame), 20000);
    // Killed rather than asked to close, so the check below covers every frame the editor sent:
    // the factory value of that cell must never have been written first.
    editor.kill();
    editor.waitForFinished();
    QVERIFY(!sim.framesTraced().contains(SimProcess::frameText(
        0x02, 0, 0, 0, factoryStore().cellAt(TableId::Music, 0, 0).value)));
}

QTEST_GUILESS_MAIN(TestEditorCommandLine)
#include "tst_editorcommandline.moc"
