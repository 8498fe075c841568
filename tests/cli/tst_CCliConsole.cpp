// The console of velquist-cli: result lines, failure lines, trace lines and the progress
// bar, which only a terminal gets and which never mixes with other lines.
#include "cli/CCliConsole.h"
#include <QtTest>

class tst_CCliConsole : public QObject
{
    Q_OBJECT

private slots:
    void notATerminal();
    void terminalBar();
};

void tst_CCliConsole::notATerminal()
{
    QByteArray out, err;
    CCliConsole console(&out, &err, false);
    console.Progress(QStringLiteral("COM1"), 1, 2, QStringLiteral("read"));
    console.Out(QStringLiteral("P1.10  5.0  ms"));
    console.Fail(QStringLiteral("COM1 ID 1: no answer"));
    console.Trace(console.Start() + std::chrono::microseconds(1500), QStringLiteral("COM1 > 01 03"));
    console.EndProgress();
    QCOMPARE(out, QByteArray("P1.10  5.0  ms\n"));
    QCOMPARE(err, QByteArray("velquist-cli: COM1 ID 1: no answer\n   0.001500 COM1 > 01 03\n"));
}

void tst_CCliConsole::terminalBar()
{
    QByteArray out, err;
    CCliConsole console(&out, &err, true);
    // Two buses on one bar: 5 of 10 and 10 of 10 make three quarters.
    console.Progress(QStringLiteral("COM1"), 5, 10, QStringLiteral("COM1 read 5/10"));
    QCOMPARE(err, QByteArray("\r\033[K[###############...............]  50% COM1 read 5/10"));
    err.clear();
    console.Progress(QStringLiteral("COM2"), 0, 10, QStringLiteral("COM2 read 0/10"));  // too soon to redraw
    QVERIFY(err.isEmpty());
    console.Progress(QStringLiteral("COM2"), 10, 10, QStringLiteral("COM2 read 10/10"));  // a finished job redraws
    QCOMPARE(err, QByteArray("\r\033[K[######################........]  75% COM2 read 10/10"));
    err.clear();
    // A failure line wipes the bar first and is whole on its own line.
    console.Fail(QStringLiteral("COM1 ID 1: no answer"));
    QCOMPARE(err, QByteArray("\r\033[Kvelquist-cli: COM1 ID 1: no answer\n"));
    err.clear();
    console.Out(QStringLiteral("result"));
    QCOMPARE(out, QByteArray("result\n"));
    QVERIFY(err.startsWith("\r\033[K[######################........]"));  // drawn again after the line
    console.EndProgress();
    QVERIFY(err.endsWith("\r\033[K"));
    err.clear();
    console.EndProgress();  // nothing left to wipe
    QVERIFY(err.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CCliConsole)
#include "tst_CCliConsole.moc"
