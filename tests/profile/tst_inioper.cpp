// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniOper.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tonvara;

class TestIniOper : public QObject
{
    Q_OBJECT
  private slots:
    void read_data();
    void read();
    void writeKeepsTheRestAndRefusesBadPaths();
};

void TestIniOper::read_data()
{
    QTest::addColumn<QByteArray>("file"); // "<none>": no file at all
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty value is empty text, not the default")
        << QByteArray("[Main]\r\nMusic0.3=\r\n") << "Music0.3"
        << ""
        << "0"
        << "";
    QTest::newRow("missing key gives the default")
        << QByteArray("[Main]\r\nMusic0.2=4\r\n") << "Music0.3"
        << ""
        << "0"
        << "0";
    QTest::newRow("no Main section") << QByteArray("Type=ORB-350TZ\r\n") << "Type"
                                     << ""
                                     << "NULL"
                                     << "NULL";
    // The explicit length of 7 keeps the bytes as given; text that is no profile yields the
    // fallback.
    QTest::newRow("not a profile at all") << QByteArray("\x7f"
                                                        "ELF\x02\x01\x01",
                                                        7)
                                          << "Type"
                                          << ""
                                          << "NULL"
                                          << "NULL";
    QTest::newRow("no file") << QByteArray("<none>") << "Type"
                             << ""
                             << "NULL"
                             << "NULL";
    QTest::newRow("value equal to the file name is still a value")
        << QByteArray("[Main]\r\nType=@FILE@\r\n") << "Type"
        << ""
        << "NULL"
        << "@FILE@";
    // Key "a" and section "OTHER" still find A under [Other], since names match without regard to
    // case, and the A of Main is not used.
    QTest::newRow("explicit section") << QByteArray("[Main]\r\nA=1\r\n[Other]\r\nA=2\r\n") << "a"
                                      << "OTHER"
                                      << "x"
                                      << "2";
}

// readIniValue takes the file and the default section from the iniFileName and iniSection globals,
// so both are set for each row before the call.
void TestIniOper::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, section);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    iniFileName = dir.filePath("p.Lumaroch");
    iniSection = "Main";
    if (file != "<none>") {
        QFile out(iniFileName);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The replace works on the fetched copy and writes the row's real path into the file.
        out.write(file.replace("@FILE@", iniFileName.toUtf8()));
    }
    expected.replace("@FILE@", iniFileName);
    QCOMPARE(readIniValue(key, section, fallback), expected);
}

// The first write creates the file; the last, with key and section in another case, updates the
// existing Music0.0 line, which keeps its spelling, and Other stays after Main.
void TestIniOper::writeKeepsTheRestAndRefusesBadPaths()
{
    QTemporaryDir dir;
    iniFileName = dir.filePath("p.Lumaroch");
    iniSection = "Main";
    QVERIFY(writeIniValue("Type", "ORB-350TZ", ""));
    QVERIFY(writeIniValue("Music0.0", 12, ""));
    QVERIFY(writeIniValue("Name", "x", "Other"));
    QVERIFY(writeIniValue("music0.0", 13, "main"));
    QFile in(iniFileName);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(),
             QByteArray("[Main]\r\nType=ORB-350TZ\r\nMusic0.0=13\r\n[Other]\r\nName=x\r\n"));

    // A path under a file cannot be written: false, and nothing appears anywhere.
    iniFileName = dir.filePath("p.Lumaroch/q.Lumaroch");
    // The open fails because a file stands where the folder should be.
    QVERIFY(!writeIniValue("Type", "ORB-350TZ", ""));
    // Only the profile remains: the failed write leaves no temporary or partial file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"p.Lumaroch"});
}

QTEST_GUILESS_MAIN(TestIniOper)
#include "tst_inioper.moc"
