// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimOptions.h"

#include <QTest>

using namespace tonvara::sim;

namespace {

// The parsed options in one line, so a row states them all at a glance.
QString describe(const SimOptions &o)
{
    // The model byte is printed as two lowercase hex digits padded with 0, giving "6e". The
    // multi-argument arg() fills %8 and %9 in one call. Latency is appended with its own template,
    // so the main template stops at %10.
    return QStringLiteral("model=%1 silent=%2 echo=%3 garbage=%4 close=%5 delay=%6 key=%7 "
                          "link=%8 dump=%9 trace=%10")
               .arg(o.target.modelByte, 2, 16, QLatin1Char('0'))
               .arg(o.target.silentAfter)
               .arg(o.target.syncEcho)
               .arg(o.target.garbageEvery)
               .arg(o.target.closeAfter)
               .arg(o.extraDelay.count())
               .arg(o.keyResetEvery.count())
               .arg(o.linkPath, o.dumpPath)
               .arg(o.trace) +
           QStringLiteral(" latency=%1").arg(o.latencyTimer.count());
}

} // namespace

// Each row runs parseSimOptions on one argument list and checks either the description of the
// options it accepted or part of its error message.
class TestSimOptions : public QObject
{
    Q_OBJECT
  private slots:
    void parse_data();
    void parse();
};

void TestSimOptions::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("parsed"); // describe() of the result, or "" when refused
    QTest::addColumn<QString>("error");  // part of the message when refused

    // The TargetCore tests use -1 for silentAfter and closeAfter to mean never; no delays, empty
    // paths and trace off.
    const QString defaults = QStringLiteral("model=6e silent=-1 echo=1 garbage=0 close=-1 "
                                            "delay=0 key=0 link= dump= trace=0 latency=0");
    QTest::newRow("No options") << QStringList() << defaults << QString();
    // "6e" appears in defaults only as the model byte, so replace() changes only that field.
    QTest::newRow("Model byte in hex") << QStringList{"--model-byte", "0x6F"}
                                       << QString(defaults).replace("6e", "6f") << QString();
    // --key-reset-every takes seconds and may be fractional: 1.5 is stored as 1500 units, while
    // --extra-delay and --latency-timer keep their whole numbers.
    QTest::newRow("Every fault")
        << QStringList{"--silent-after",
                       "3",
                       "--close-after",
                       "5",
                       "--garbage-every",
                       "2",
                       "--no-sync-echo",
                       "--extra-delay",
                       "20",
                       "--key-reset-every",
                       "1.5",
                       "--latency-timer",
                       "16"}
        << QStringLiteral("model=6e silent=3 echo=0 garbage=2 close=5 delay=20 key=1500 link= "
                          "dump= trace=0 latency=16")
        << QString();
    QTest::newRow("Presentation") << QStringList{"--trace", "--link", "/tmp/t", "--dump", "/tmp/d"}
                                  << QStringLiteral(
                                         "model=6e silent=-1 echo=1 garbage=0 close=-1 "
                                         "delay=0 key=0 link=/tmp/t dump=/tmp/d trace=1 latency=0")
                                  << QString();
    // Zero is accepted here, although --garbage-every and --latency-timer refuse it below.
    QTest::newRow("Silent from the start")
        << QStringList{"--silent-after", "0"} << QString(defaults).replace("silent=-1", "silent=0")
        << QString();

    // Refused rows expect no options at all, and the message must name the option or quote the
    // rejected text.
    QTest::newRow("Model byte above 255")
        << QStringList{"--model-byte", "256"} << QString() << QStringLiteral("--model-byte");
    QTest::newRow("Model byte not a number")
        << QStringList{"--model-byte", "x"} << QString() << QStringLiteral("'x'");
    // -1 is the default, yet it is refused as input, so "never" can only be had by leaving the
    // option out.
    QTest::newRow("Negative frame count")
        << QStringList{"--silent-after", "-1"} << QString() << QStringLiteral("--silent-after");
    QTest::newRow("Garbage every 0")
        << QStringList{"--garbage-every", "0"} << QString() << QStringLiteral("--garbage-every");
    QTest::newRow("Key reset every 0 s") << QStringList{"--key-reset-every", "0"} << QString()
                                         << QStringLiteral("--key-reset-every");
    // A value that parses as a floating-point number but is not a number is still refused.
    QTest::newRow("Key reset every nan s") << QStringList{"--key-reset-every", "nan"} << QString()
                                           << QStringLiteral("--key-reset-every");
    QTest::newRow("Latency timer 0 ms")
        << QStringList{"--latency-timer", "0"} << QString() << QStringLiteral("--latency-timer");
    // Both 0 and 256 are refused; the message gives the allowed range 1 to 255.
    QTest::newRow("Latency timer above 255 ms")
        << QStringList{"--latency-timer", "256"} << QString() << QStringLiteral("1 to 255");
    QTest::newRow("Missing value")
        << QStringList{"--extra-delay"} << QString() << QStringLiteral("needs a value");
    QTest::newRow("Unknown option")
        << QStringList{"--bogus"} << QString() << QStringLiteral("'--bogus'");
    QTest::newRow("Empty link path")
        << QStringList{"--link", ""} << QString() << QStringLiteral("--link");
}

void TestSimOptions::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, parsed);
    QFETCH(QString, error);

    const SimOptionsResult result = parseSimOptions(arguments);
    // A row either accepts or refuses: options must be present exactly when a description is
    // expected.
    QCOMPARE(result.options.has_value(), !parsed.isEmpty());
    if (result.options)
        QCOMPARE(describe(*result.options), parsed);
    else
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
}

QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_simoptions.moc"
