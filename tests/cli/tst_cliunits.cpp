// The command line's pure parts: what an argument list asks for, what a --port names, and how a
// probe's finding is told.
#include "CliOptions.h"
#include "PortJobs.h"
#include "PortName.h"
#include "ProfileFile.h"
#include "VenueFile.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace tonvara;
using namespace tonvara::cli;

// QTest::addColumn and QFETCH carry values inside QVariant, so the enum Verb and the struct
// ProbeResult must be declared as metatypes before they can serve as data columns.
Q_DECLARE_METATYPE(tonvara::cli::Verb)
Q_DECLARE_METATYPE(tonvara::TargetLink::ProbeResult)

class TestCliUnits : public QObject
{
    Q_OBJECT
  private slots:
    // QtTest calls each slot's _data partner of the same name first, then runs the slot once per
    // row it added and reports a failure under that row's name.
    void parsesCommandLines_data();
    void parsesCommandLines();
    void parsesVenueOptions();
    void venueHelpExampleIsAVenueFile();
    void resolvesPortNames_data();
    void resolvesPortNames();
    void sameDeviceUnderTwoNamesIsRefused();
    void sameDeviceServerPortWrittenTwoWays_data();
    void sameDeviceServerPortWrittenTwoWays();
    void eachServerNameIsLookedUpOnce();
    void describesWhatAProbeFound_data();
    void describesWhatAProbeFound();
};

// Each row gives an argument list and every field the parser should fill from it. A field the row
// leaves empty or false must come back empty or false, so stray settings are caught as well as
// missing ones.
void TestCliUnits::parsesCommandLines_data()
{
    // Each newRow below must stream exactly these eight values, in this order.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Verb>("verb");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("help");

    // --port and -p both append to ports, so three occurrences give three entries in command-line
    // order. --verify may come before the ports and the file.
    QTest::newRow("upload to three ports, verified")
        << QStringList{"upload",        "--verify",     "--port", "COM1",
                       "--port",        "/dev/ttyUSB0", "-p",     "tcp://10.0.0.5:4001",
                       "venue.Lumaroch"}
        << Verb::Upload << QStringList{"COM1", "/dev/ttyUSB0", "tcp://10.0.0.5:4001"} << QString()
        << QStringList{"venue.Lumaroch"} << true << false << false;
    // Options may follow the file. --port=COM2 splits at the equals sign into the option and its
    // value, and --json sets json and nothing else.
    QTest::newRow("options after the file, --port=VALUE form")
        << QStringList{"upload", "venue.Lumaroch", "--port=COM2", "--json"} << Verb::Upload
        << QStringList{"COM2"} << QString() << QStringList{"venue.Lumaroch"} << false << true
        << false;
    // -o fills output. A read names no input file, so files stays empty.
    QTest::newRow("read with short options")
        << QStringList{"read", "-p", "COM3", "-o", "room.Lumaroch"} << Verb::Read
        << QStringList{"COM3"} << "room.Lumaroch" << QStringList{} << false << false << false;
    // After "--" every argument is a file even when it begins with a dash, so "-a.Lumaroch" is not
    // taken for an unknown option.
    QTest::newRow("-- lets a file name start with a dash")
        << QStringList{"diff", "--", "-a.Lumaroch", "b.Lumaroch"} << Verb::Diff << QStringList{}
        << QString() << QStringList{"-a.Lumaroch", "b.Lumaroch"} << false << false << false;
    QTest::newRow("ports as JSON") << QStringList{"ports", "--json"} << Verb::Ports << QStringList{}
                                   << QString() << QStringList{} << false << true << false;
    // An upload with no port and no file still parses ok once --help is present, so asking for
    // help never fails on the parts a real upload would need.
    QTest::newRow("help wins over missing parts")
        << QStringList{"upload", "--help"} << Verb::Upload << QStringList{} << QString()
        << QStringList{} << false << false << true;
    // -h with no verb is the program's own help, shown by Verb::None.
    QTest::newRow("help of the program") << QStringList{"-h"} << Verb::None << QStringList{}
                                         << QString() << QStringList{} << false << false << true;
}

// QTEST compares each parsed field with the fetched column of the same name. The QVERIFY2 before
// them prints the parser's own error text when a row fails to parse, so the field checks only run
// on a successful parse.
void TestCliUnits::parsesCommandLines()
{
    QFETCH(QStringList, arguments);
    const ParseResult result = parseArguments(arguments);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QTEST(result.options.verb, "verb");
    QTEST(result.options.ports, "ports");
    QTEST(result.options.output, "output");
    QTEST(result.options.files, "files");
    QTEST(result.options.verify, "verify");
    QTEST(result.options.json, "json");
    QTEST(result.options.help, "help");
}

// The two words "venue check" select one verb, VenueCheck. --room may repeat and both of its forms
// append; the =VALUE form keeps the space inside "Side Room". --metrics and its value must not
// disturb the rooms.
void TestCliUnits::parsesVenueOptions()
{
    ParseResult parsed = parseArguments(
        {"venue", "check", "v.ini", "--room", "Bar", "--room=Side Room", "--metrics", "m.prom"});
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.options.verb, Verb::VenueCheck);
    QCOMPARE(parsed.options.rooms, (QStringList{"Bar", "Side Room"}));

    // --from keeps its value as text, and the venue file stays the only entry in files even with
    // options after it.
    parsed = parseArguments(
        {"venue", "restore", "v.ini", "--from", "20261211T143000Z", "--room", "Bar", "--json"});
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.options.verb, Verb::VenueRestore);
    QCOMPARE(parsed.options.from, QStringLiteral("20261211T143000Z"));
    QCOMPARE(parsed.options.rooms, QStringList{"Bar"});
    QCOMPARE(parsed.options.files, QStringList{"v.ini"});

    // --force is a plain flag: set when given, false when the same command line omits it.
    parsed = parseArguments({"venue", "accept", "v.ini", "--room", "Bar", "--force"});
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QVERIFY(parsed.options.force);
    QVERIFY(!parseArguments({"venue", "accept", "v.ini", "--room", "Bar"}).options.force);
}

void TestCliUnits::venueHelpExampleIsAVenueFile()
{
    // The example of `venue --help`, pasted as it stands, is a venue file the reader takes, and
    // it means what its comments say.
    const QStringList help = helpText(Verb::Venue).split('\n');
    // The help lines are indented by two spaces, and the example starts at the line "  [Venue]".
    // indexOf gives -1 when that line is missing; first > 0 also requires some help text before
    // the example.
    const qsizetype first = help.indexOf(QStringLiteral("  [Venue]"));
    QVERIFY(first > 0);
    QByteArray pasted;
    // Every line from the [Venue] header onward is taken with its two-space indent cut off, up to
    // and including the first Baseline= line. The loop stops there, so the example must close with
    // its one room's Baseline line, and any help after it is left out.
    for (qsizetype i = first; i < help.size(); ++i) {
        if (help[i].startsWith(QLatin1String("  Baseline="))) {
            pasted += help[i].mid(2).toUtf8() + '\n';
            break;
        }
        pasted += help[i].mid(2).toUtf8() + '\n';
    }
    // The checks below expect relative paths in the example to resolve against the venue file's
    // folder. The baseline it names is therefore made at rooms/bar.Lumaroch beside harbour.venue,
    // from an empty ProfileData.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("rooms"));
    QVERIFY(saveProfileFile(dir.filePath("rooms/bar.Lumaroch"), ProfileData()).ok);
    const QString path = dir.filePath("harbour.venue");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // write returns the count of bytes written. Comparing it with the size catches a partial write
    // before the reader sees a truncated file.
    QCOMPARE(file.write(pasted), pasted.size());
    file.close();

    // readVenueFile returns either a Venue or a VenueError.
    const auto read = readVenueFile(path, {});
    // On an error the failure message carries the reader's text followed by the pasted example, so
    // a broken help text shows at once.
    if (const auto *error = std::get_if<VenueError>(&read))
        QFAIL(qPrintable(error->text() + "\n" + pasted));
    const Venue &venue = std::get<Venue>(read);
    // The example must describe exactly one room with the port and baseline below, and its backups
    // folder lands beside the venue file.
    QCOMPARE(venue.name, QStringLiteral("Harbour"));
    QCOMPARE(venue.backupsPath, dir.filePath("backups"));
    QCOMPARE(venue.rooms.size(), 1);
    QCOMPARE(venue.rooms.first().port, QStringLiteral("tcp://10.0.0.12:4001"));
    QCOMPARE(venue.rooms.first().baselinePath, dir.filePath("rooms/bar.Lumaroch"));
}

// Each row resolves its text against a table of two serial devices, given in resolvePorts. Exactly
// one outcome holds per row: a device, a usage error for a malformed name, or missing for a
// well-formed COM name whose number the table lacks.
void TestCliUnits::resolvesPortNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("usageError");
    QTest::addColumn<bool>("missing");

    // COMn picks entry n of the table, counting from 1, without regard to case: COM1 gives the
    // first device and com2 the second.
    QTest::newRow("COM1 is the first entry") << "COM1"
                                             << "/dev/ttyS0" << false << false;
    QTest::newRow("com2 in lower case") << "com2"
                                        << "/dev/ttyUSB0" << false << false;
    // COM3 is well formed, but the table holds only two devices, so it is missing rather than a
    // usage error. COM13 and COM0 are refused as usage errors.
    QTest::newRow("COM3 beyond the table fails alone") << "COM3"
                                                       << "" << false << true;
    QTest::newRow("COM13 is not numbered") << "COM13"
                                           << "" << true << false;
    QTest::newRow("COM0 is not numbered") << "COM0"
                                          << "" << true << false;
    // Paths, absolute or starting with ./, pass through unchanged as the device.
    QTest::newRow("device path as given") << "/dev/pts/7"
                                          << "/dev/pts/7" << false << false;
    QTest::newRow("relative path") << "./room1"
                                   << "./room1" << false << false;
    QTest::newRow("network port") << "tcp://10.0.0.5:4001"
                                  << "tcp://10.0.0.5:4001" << false << false;
    QTest::newRow("network name and port") << "tcp://room7.local:2000"
                                           << "tcp://room7.local:2000" << false << false;
    QTest::newRow("network port without a port number") << "tcp://10.0.0.5"
                                                        << "" << true << false;
    QTest::newRow("network port out of range") << "tcp://10.0.0.5:70000"
                                               << "" << true << false;
    QTest::newRow("network port with a path") << "tcp://10.0.0.5:4001/x"
                                              << "" << true << false;
    // A bare device name with no path and no COM prefix is a usage error.
    QTest::newRow("bare device name") << "ttyUSB0"
                                      << "" << true << false;
}

// name always echoes the text as given. error and missing are judged only by being non-empty, so
// their wording is free except for the count checked below.
void TestCliUnits::resolvesPortNames()
{
    QFETCH(QString, text);
    QFETCH(QString, device);
    QFETCH(bool, usageError);
    QFETCH(bool, missing);
    const PortName port = resolvePort(text, {"/dev/ttyS0", "/dev/ttyUSB0"});
    QCOMPARE(port.name, text);
    QCOMPARE(port.device, device);
    QCOMPARE(!port.error.isEmpty(), usageError);
    QCOMPARE(!port.missing.isEmpty(), missing);
    // A missing port's message must say how many serial ports the table holds, here 2.
    if (missing)
        QVERIFY2(port.missing.contains("2 serial port(s)"), qPrintable(port.missing));
}

// An empty file and a symbolic link to it give one device under two names. COM1 resolves through
// the one-entry table to the file, and the link is taken as a path.
void TestCliUnits::sameDeviceUnderTwoNamesIsRefused()
{
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyFake");
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString link = dir.filePath("room1");
    QVERIFY(QFile::link(device, link));
    const QStringList table{device};

    const QList<PortName> viaNumberAndLink{resolvePort("COM1", table), resolvePort(link, table)};
    // sameDeviceTwice returns an empty string when all ports differ. Otherwise it returns a
    // message that begins with the two names in the order they were given.
    const QString error = sameDeviceTwice(viaNumberAndLink);
    QVERIFY2(error.startsWith("COM1 and " + link + " are the same device"), qPrintable(error));

    // A path to nothing that exists does not match COM1, so there is no error.
    const QList<PortName> distinct{resolvePort("COM1", table),
                                   resolvePort(dir.filePath("other"), table)};
    QCOMPARE(sameDeviceTwice(distinct), QString());
}

// Pairs that spell one server endpoint in two ways, and pairs that name two different endpoints.
void TestCliUnits::sameDeviceServerPortWrittenTwoWays_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    const QString entry = "tcp://127.0.0.1:2101";
    // Case in the scheme, a leading zero in the port and case in the host name do not make a
    // second device.
    QTest::newRow("scheme in capitals") << entry << "TCP://127.0.0.1:2101" << true;
    QTest::newRow("scheme in mixed case") << entry << "Tcp://127.0.0.1:2101" << true;
    QTest::newRow("port number with a leading zero") << entry << "tcp://127.0.0.1:02101" << true;
    // localhost matches the numeric loopback address, so host names are looked up before
    // comparing. The IPv6 row compares the short and the full form of one address.
    QTest::newRow("host by name") << entry << "tcp://localhost:2101" << true;
    QTest::newRow("host name in capitals") << "tcp://rack-pc.invalid:2000"
                                           << "tcp://RACK-PC.invalid:2000" << true;
    QTest::newRow("IPv6 address written two ways") << "tcp://[::1]:2101"
                                                   << "tcp://[0:0:0:0:0:0:0:1]:2101" << true;
    // A different port or host is a different device, and a device path does not match a server.
    QTest::newRow("another port number") << entry << "tcp://127.0.0.1:2102" << false;
    QTest::newRow("another host") << entry << "tcp://127.0.0.2:2101" << false;
    QTest::newRow("a device path is no server") << entry << "/dev/ttyS0" << false;
}

void TestCliUnits::sameDeviceServerPortWrittenTwoWays()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    // The empty table is enough because no row uses a COM name.
    const QList<PortName> ports{resolvePort(first, {}), resolvePort(second, {})};
    // Both spellings must resolve without a usage error, or the comparison would test nothing.
    QVERIFY(ports[0].error.isEmpty() && ports[1].error.isEmpty());
    const QString error = sameDeviceTwice(ports);
    // The message names the two ports in list order and repeats the first in parentheses.
    if (same)
        QCOMPARE(error, QStringLiteral("%1 and %2 are the same device (%1)").arg(first, second));
    else
        QCOMPARE(error, QString());
    // Beside a third port, in either order.
    const QList<PortName> three{resolvePort("/dev/ttyUSB9", {}), ports[1], ports[0]};
    // Only whether an error comes back is checked here, since the names in the message follow the
    // new order.
    QCOMPARE(sameDeviceTwice(three).isEmpty(), !same);
}

void TestCliUnits::eachServerNameIsLookedUpOnce()
{
    // Rack PCs by name on the same port, as a venue of 24 rooms names them: rack-pc1 to
    // rack-pc23 at addresses of their own, rack-pc24 an alias of rack-pc1.
    QStringList asked;
    // The host lookup is replaced by one that records each host it is asked for. It answers from
    // the digits after "rack-pc", up to the first dot, taken modulo 23: rack-pc1 and rack-pc24
    // both give 1 and rack-pc23 gives 0. So the first 23 rooms are distinct and the 24th is an
    // alias.
    setHostLookup([&asked](const QString &host) {
        asked.append(host);
        const int number = host.mid(QStringLiteral("rack-pc").size()).section('.', 0, 0).toInt();
        return QList<QHostAddress>{QHostAddress(QStringLiteral("10.0.0.%1").arg(number % 23))};
    });
    QList<PortName> ports;
    for (int room = 1; room <= 24; ++room)
        ports.append(resolvePort(QStringLiteral("tcp://rack-pc%1.lan:4001").arg(room), {}));
    // ports.first(23) takes rooms 1 to 23 only, which must pass. All 24 must report the alias pair
    // in room order.
    const QString first = sameDeviceTwice(ports.first(23));
    const QString alias = sameDeviceTwice(ports);
    // The default lookup is restored before any QCOMPARE. A failed QCOMPARE returns at once and
    // would otherwise leave this lambda, with its reference to a local list, in place for later
    // tests.
    setHostLookup({});

    QCOMPARE(first, QString());
    QCOMPARE(alias, QStringLiteral("tcp://rack-pc1.lan:4001 and tcp://rack-pc24.lan:4001 are the "
                                   "same device (tcp://rack-pc1.lan:4001)"));
    // Asked once per name, not once per pair of rooms (276 pairs).
    QStringList expected;
    // Across resolving and both sameDeviceTwice calls, the 23 names of the first call are not
    // asked again. Both lists are sorted because the test does not fix the order of lookups.
    for (int room = 1; room <= 24; ++room)
        expected.append(QStringLiteral("rack-pc%1.lan").arg(room));
    asked.sort();
    expected.sort();
    QCOMPARE(asked, expected);
}

void TestCliUnits::describesWhatAProbeFound_data()
{
    using Kind = TargetLink::ProbeResult::Kind;
    QTest::addColumn<TargetLink::ProbeResult>("probe");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("extraKey");
    QTest::addColumn<QString>("extraValue");

    // probe builds a ProbeResult from a kind, a model byte cast to uint8_t and an open outcome. An
    // OpenOutcome in braces lists the failure, the group and a third field, which the rows use for
    // the busy holder or the system's reason.
    const auto probe = [](Kind kind, int modelByte = 0, OpenOutcome open = {}) {
        TargetLink::ProbeResult r;
        r.kind = kind;
        r.modelByte = std::uint8_t(modelByte);
        r.open = open;
        return r;
    };
    // A target gives a line with just the word and no extra JSON key.
    QTest::newRow("target") << probe(Kind::Target, 0x6E) << "COM1 (/dev/ttyS0): target"
                            << "target"
                            << ""
                            << "";
    // A 16 ms adapter latency adds a hint to the line that names the latency_timer file, and adds
    // latencyTimerMs to the JSON. The value is compared as text, so the number 16 reads "16".
    OpenOutcome slowAdapter;
    slowAdapter.slowAdapterLatency = 16;
    slowAdapter.latencyTimerFile = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
    QTest::newRow("target on a slow USB adapter")
        << probe(Kind::Target, 0x6E, slowAdapter)
        << "COM1 (/dev/ttyS0): target; the USB adapter holds received bytes for 16 ms, so Read "
           "and Upload will be slower. Fix: echo 1 | sudo tee "
           "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer (lasting: see Troubleshooting in "
           "the README)."
        << "target"
        << "latencyTimerMs"
        << "16";
    // Another model prints its byte in upper-case hex with two digits, while the JSON holds it as
    // a number: 0x6F is 111, and 0x05 prints as 0x05 and stores 5.
    QTest::newRow("another model names its byte")
        << probe(Kind::OtherModel, 0x6F) << "COM1 (/dev/ttyS0): another model (byte 0x6F)"
        << "other-model"
        << "modelByte"
        << "111";
    QTest::newRow("a small model byte keeps two digits")
        << probe(Kind::OtherModel, 0x05) << "COM1 (/dev/ttyS0): another model (byte 0x05)"
        << "other-model"
        << "modelByte"
        << "5";
    QTest::newRow("silent") << probe(Kind::Silent)
                            << "COM1 (/dev/ttyS0): silent (no answer to Identify)"
                            << "silent"
                            << ""
                            << "";
    // Not allowed, with a group known, tells the user which group to join and sets group in the
    // JSON.
    QTest::newRow("not allowed names the group")
        << probe(Kind::NotOpened, 0, {OpenFailure::NotAllowed, "dialout", {}})
        << "COM1 (/dev/ttyS0): not allowed (join the group dialout: sudo usermod -aG dialout "
           "$USER, then log in again)"
        << "not-allowed"
        << "group"
        << "dialout";
    // With no group and only an owner, the line names the owner and points to a udev rule. The
    // JSON carries owner, and the test function requires that no group key appears.
    OpenOutcome ownerOnly{OpenFailure::NotAllowed, {}, {}};
    ownerOnly.owner = "root";
    QTest::newRow("not allowed, only the owner may: no group to join")
        << probe(Kind::NotOpened, 0, ownerOnly)
        << "COM1 (/dev/ttyS0): not allowed (only its owner root may open it; a udev rule can "
           "give it to the dialout group: see Troubleshooting in the README)"
        << "not-allowed"
        << "owner"
        << "root";
    // A device that answers in text has that text quoted in the line, and the JSON holds it under
    // text.
    TargetLink::ProbeResult text = probe(Kind::Text, 'P');
    text.text = "Port already in use";
    QTest::newRow("a device answering with text")
        << text << "COM1 (/dev/ttyS0): the device answered with text: \"Port already in use\""
        << "text"
        << "text"
        << "Port already in use";
    // Busy names the holder from the third field, or says "another program" when that field is
    // empty.
    QTest::newRow("busy names the holder")
        << probe(Kind::NotOpened, 0, {OpenFailure::Busy, {}, "ModemManager (pid 812)"})
        << "COM1 (/dev/ttyS0): busy (held by ModemManager (pid 812))"
        << "busy"
        << "holder"
        << "ModemManager (pid 812)";
    QTest::newRow("busy, holder unknown") << probe(Kind::NotOpened, 0, {OpenFailure::Busy, {}, {}})
                                          << "COM1 (/dev/ttyS0): busy (held by another program)"
                                          << "busy"
                                          << ""
                                          << "";
    QTest::newRow("absent") << probe(Kind::NotOpened, 0, {OpenFailure::Absent, {}, {}})
                            << "COM1 (/dev/ttyS0): absent"
                            << "absent"
                            << ""
                            << "";
    QTest::newRow("device server refuses")
        << probe(Kind::NotOpened, 0, {OpenFailure::Refused, {}, {}})
        << "COM1 (/dev/ttyS0): refused (no server listens on that port)"
        << "refused"
        << ""
        << "";
    // Host not found and no answer both report unreachable in the JSON; only the line tells them
    // apart.
    QTest::newRow("device server's host unknown")
        << probe(Kind::NotOpened, 0, {OpenFailure::HostNotFound, {}, {}})
        << "COM1 (/dev/ttyS0): unreachable (host not found)"
        << "unreachable"
        << ""
        << "";
    QTest::newRow("device server silent")
        << probe(Kind::NotOpened, 0, {OpenFailure::NoAnswer, {}, {}})
        << "COM1 (/dev/ttyS0): unreachable (no answer within 500 ms)"
        << "unreachable"
        << ""
        << "";
    // Any other failure keeps the system's reason, and the JSON error value repeats the line's
    // text that follows the port.
    QTest::newRow("other failure keeps the system's reason")

        << probe(Kind::NotOpened, 0, {OpenFailure::Other, {}, "Input/output error"})
        << "COM1 (/dev/ttyS0): cannot open it: Input/output error"
        << "error"
        << "error"
        << "cannot open it: Input/output error";
}

void TestCliUnits::describesWhatAProbeFound()
{
    QFETCH(TargetLink::ProbeResult, probe);
    QFETCH(QString, extraKey);
    QFETCH(QString, extraValue);
    // describeProbe names the port from its number, so 1 gives COM1 whatever the device path is.
    // Every row's JSON carries both port and device.
    const PortReport report = describeProbe(1, "/dev/ttyS0", probe);
    // For not-allowed rows, the JSON has a group key exactly when the outcome knows a group.
    if (probe.kind == TargetLink::ProbeResult::Kind::NotOpened &&
        probe.open.failure == OpenFailure::NotAllowed)
        QCOMPARE(report.json.contains("group"), !probe.open.group.isEmpty());
    QTEST(report.line, "line");
    QTEST(report.json.value("found").toString(), "found");
    QCOMPARE(report.json.value("port").toString(), QStringLiteral("COM1"));
    QCOMPARE(report.json.value("device").toString(), QStringLiteral("/dev/ttyS0"));
    // toVariant().toString() turns numbers and strings alike into text, so one string column
    // serves both.
    if (!extraKey.isEmpty())
        QCOMPARE(report.json.value(extraKey).toVariant().toString(), extraValue);
}

// QTEST_GUILESS_MAIN builds main around a QCoreApplication. The moc include supplies the
// meta-object code for the Q_OBJECT class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliUnits)
#include "tst_cliunits.moc"
