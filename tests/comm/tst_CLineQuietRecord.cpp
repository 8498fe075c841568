// The record of what the last run on a device left the line in: only a whole record of a
// clean end, of this boot and not from the future, spares the next run its wait; a run
// that dies after opening leaves "open"; the folder must be the user's alone.
#include "core/base/VqClock.h"
#include "core/line/CLineQuietRecord.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class tst_CLineQuietRecord : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void aRunLeavesItsEnd();
    void damagedRecords_data();
    void damagedRecords();
    void theKeyIsTheDevice();
    void foldersOthersMayWrite();

private:
    QString Device() const { return m_dir.filePath(QStringLiteral("ttyFake")); }
    QString Folder() const { return m_dir.filePath(QStringLiteral("records")); }

    QTemporaryDir m_dir;
};

void tst_CLineQuietRecord::init()
{
    QVERIFY(m_dir.isValid());
    QDir(Folder()).removeRecursively();
    QFile device(Device());
    QVERIFY(device.open(QIODevice::WriteOnly));  // any file stands for the device
}

void tst_CLineQuietRecord::aRunLeavesItsEnd()
{
    CLineQuietRecord record(Device(), Folder());
    QVERIFY(!record.Path().isEmpty());
    qint64 last = 0;
    QCOMPARE(record.Read(&last), CLineQuietRecord::REC_NONE);
    QVERIFY(!record.CleanSince(&last));

    // Opened: a run killed now leaves the device open, and the next one waits.
    record.Opened();
    qint64 pid = 0;
    QCOMPARE(CLineQuietRecord(Device(), Folder()).Read(&last, &pid), CLineQuietRecord::REC_OPEN);
    QCOMPARE(pid, QCoreApplication::applicationPid());
    QVERIFY(!CLineQuietRecord(Device(), Folder()).CleanSince(&last));

    const qint64 lastByte = VqNowNs() - 5000000;
    record.Closed(true, lastByte);
    QVERIFY(CLineQuietRecord(Device(), Folder()).CleanSince(&last));
    QCOMPARE(last, lastByte);
    record.Closed(false, lastByte);
    QCOMPARE(CLineQuietRecord(Device(), Folder()).Read(), CLineQuietRecord::REC_UNCLEAN);
    QVERIFY(!CLineQuietRecord(Device(), Folder()).CleanSince(&last));
    // Replaced whole: nothing but the record is left in the folder.
    QCOMPARE(QDir(Folder()).entryList(QDir::Files), QStringList{QFileInfo(record.Path()).fileName()});
}

void tst_CLineQuietRecord::damagedRecords_data()
{
    QTest::addColumn<QByteArray>("text");  // {now}, {future}, {boot} are put in
    QTest::newRow("whole and clean") << QByteArray("velquist-line-record 1\nstate clean\nlast-byte-ns {now}\nboot {boot}\npid 1\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << QByteArray("velquist-line-record 1\nstate clean\nlast-byte-ns {now}\n");
    QTest::newRow("another format") << QByteArray("velquist-line-record 2\nstate clean\nlast-byte-ns {now}\nboot {boot}\npid 1\n");
    QTest::newRow("a time that is no number") << QByteArray("velquist-line-record 1\nstate clean\nlast-byte-ns 12x\nboot {boot}\npid 1\n");
    QTest::newRow("from the future") << QByteArray("velquist-line-record 1\nstate clean\nlast-byte-ns {future}\nboot {boot}\npid 1\n");
    QTest::newRow("another boot") << QByteArray("velquist-line-record 1\nstate clean\nlast-byte-ns {now}\nboot 00000000-0000\npid 1\n");
    QTest::newRow("an unknown state") << QByteArray("velquist-line-record 1\nstate tidy\nlast-byte-ns {now}\nboot {boot}\npid 1\n");
}

// Only the first of these spares a wait.
void tst_CLineQuietRecord::damagedRecords()
{
    QFETCH(QByteArray, text);
    CLineQuietRecord record(Device(), Folder());
    record.Closed(true, VqNowNs());  // the folder, and the boot as the record writes it
    QFile f(record.Path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray boot = f.readAll().split('\n').value(3).mid(5);
    f.close();
    text.replace("{now}", QByteArray::number(VqNowNs() - 1000000))
        .replace("{future}", QByteArray::number(VqNowNs() + 60000000000LL))
        .replace("{boot}", boot);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    qint64 last = 0;
    QCOMPARE(record.CleanSince(&last), QTest::currentDataTag() == QLatin1String("whole and clean"));
}

// A device has one record whatever name it was opened by; another device has its own.
void tst_CLineQuietRecord::theKeyIsTheDevice()
{
    const QString link = m_dir.filePath(QStringLiteral("COM7"));
    QFile::remove(link);
    QVERIFY(QFile::link(Device(), link));
    CLineQuietRecord(Device(), Folder()).Closed(true, VqNowNs());
    qint64 last = 0;
    QVERIFY(CLineQuietRecord(link, Folder()).CleanSince(&last));
    const QString other = m_dir.filePath(QStringLiteral("ttyOther"));
    QFile o(other);
    QVERIFY(o.open(QIODevice::WriteOnly));
    QVERIFY(!CLineQuietRecord(other, Folder()).CleanSince(&last));
    // A device that does not exist has no record.
    QVERIFY(CLineQuietRecord(m_dir.filePath(QStringLiteral("missing")), Folder()).Path().isEmpty());
}

// Another user could plant a record in a folder others may write: it is not used.
void tst_CLineQuietRecord::foldersOthersMayWrite()
{
#ifdef Q_OS_UNIX
    QVERIFY(QDir().mkpath(Folder()));
    QCOMPARE(::chmod(QFile::encodeName(Folder()).constData(), 0777), 0);
    QVERIFY(CLineQuietRecord(Device(), Folder()).Path().isEmpty());
    QCOMPARE(::chmod(QFile::encodeName(Folder()).constData(), 0700), 0);
    QVERIFY(!CLineQuietRecord(Device(), Folder()).Path().isEmpty());
    // A folder made by the record is private.
    QDir(Folder()).removeRecursively();
    QVERIFY(!CLineQuietRecord(Device(), Folder()).Path().isEmpty());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(Folder()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
#else
    QSKIP("permissions are a Unix matter");
#endif
}

QTEST_GUILESS_MAIN(tst_CLineQuietRecord)
#include "tst_CLineQuietRecord.moc"
