/*
 * Checks how CDifferenceFile saves a comparison and names the file. build runs a drive comparison
 * in which row 4 gets no answered reply, then records row 6 as downloaded with SetOther and
 * Recount. The built file therefore lists only what still differs or was not read, and the test
 * checks it line by line, from the UTF-8 byte order mark to the CRLF line ends. proposedFileName
 * shows that the stamp is month, day, hour and minute: 14 December 15:30 gives 12141530.
 */
#include "TransferFixture.h"
#include "core/params/CDifferenceFile.h"
#include "core/params/CParamCompare.h"
#include "core/params/CReadBackCheck.h"

#include <QtTest>

class tst_CDifferenceFile : public QObject
{
    Q_OBJECT
private slots:
    void build();
    void proposedFileName();
};

void tst_CDifferenceFile::build()
{
    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    d.m_ParamText[7][PT_UNIT] = QString::fromUtf8("\xCE\xA9");  // Ω
    // The tab in the name is written as a space, so the tab-separated columns stay intact.
    d.m_ParamText[7][PT_NAME] = QStringLiteral("Decel\ttime");
    d.m_ParamValue[1] = 1200;
    d.m_ParamValue[2] = 65486;  // -0.50
    d.m_ParamValue[6] = 66;
    d.m_ParamValue[7] = 77;
    // Row 4 is left out of the answered replies, so the file shows it as not read.
    int shadow[PARAM_ROWS] = {};
    quint8 replies[PARAM_ROWS] = {};
    for (int r : {1, 2, 3, 6, 7})
        replies[r] = BR_ANSWERED;
    shadow[1] = 1200;
    shadow[2] = 300;
    shadow[6] = 50;
    shadow[7] = 78;
    CParamCompare cmp(d);
    cmp.SetDrive(shadow, replies, QStringLiteral("the drive (servo ID 1), read at 10:00:00"));
    cmp.Run();
    // P1.00 was downloaded and verified since: it is no longer a difference.
    cmp.SetOther(6, 66);
    cmp.Recount();
    QCOMPARE(cmp.CountText(), QStringLiteral("2 of 6 differ, 1 not read"));

    // A fixed time makes the Saved line predictable.
    const QByteArray bytes = CDifferenceFile::Build(d, cmp, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    QCOMPARE(text.split(QStringLiteral("\r\n")),
             (QStringList{QStringLiteral("Parameter differences"),
                          QString::fromUtf8("Series\tServo Type\xEF\xBC\x9AKL850 Series Servo"),
                          QStringLiteral("List compared with\tthe drive (servo ID 1), read at 10:00:00"),
                          QStringLiteral("Saved\t2024-03-05 09:07:02"),
                          QStringLiteral("Result\t2 of 6 differ, 1 not read"),
                          QString(),
                          QStringLiteral("Code\tName\tList value\tDrive value\tUnit"),
                          QStringLiteral("P0.02\tGain\t-0.50\t3.00\t"),
                          QStringLiteral("P0.05\tModel\t0\tnot read\t"),
                          QString::fromUtf8("P1.01\tDecel time\t7.7\t7.8\t\xCE\xA9"),
                          QString()}));
}

void tst_CDifferenceFile::proposedFileName()
{
    const QDateTime when(QDate(2024, 12, 14), QTime(15, 30));
    // A prefix ending in _Parameter keeps only the part before it; a prefix with no underscore is
    // used whole.
    QCOMPARE(CDifferenceFile::ProposedFileName(QStringLiteral("HMR400_Parameter"), when),
             QStringLiteral("HMR400_Differences_12141530.txt"));
    QCOMPARE(CDifferenceFile::ProposedFileName(QStringLiteral("X9"), when), QStringLiteral("X9_Differences_12141530.txt"));
}

QTEST_GUILESS_MAIN(tst_CDifferenceFile)
#include "tst_CDifferenceFile.moc"
