// A save that is cut off at any moment (the program killed, the power gone) leaves the
// file as it was or as it was being saved, whole: never a mix, never a stub. A child
// process (a fork of this one) saves two versions of the file in turn without pause and is
// killed with SIGKILL at a random moment, again and again.
#include "core/series/CConfigFile.h"
#include "core/series/CDefinitionTables.h"
#include "core/params/CParamFile.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int ROUNDS = 100;

// Version 0 or 1 of the file: every parameter holds the version's own values.
std::unique_ptr<CDefinitionTables> ParamTables(int version)
{
    auto d = std::make_unique<CDefinitionTables>();
    d->m_nParamCount = PARAM_ROWS;  // the largest file, so that a write takes a while
    d->m_nSeriesCode = 9;
    d->m_strSeriesCaption = QStringLiteral("HMR400 Series Servo");
    for (int r = 0; r < PARAM_ROWS; ++r) {
        d->m_ParamAddr[r] = r;
        d->m_ParamValue[r] = version == 0 ? r : -r - 1000000;
    }
    return d;
}

CConfigFile ConfigVersion(int version)
{
    CConfigFile c;
    c.nBaud = version == 0 ? 11 : 6;
    c.nParity = version == 0 ? 0 : 2;
    c.nPort = version == 0 ? 1 : 200;
    return c;
}

bool Save(const QString &kind, const QString &path, int version)
{
    if (kind == QLatin1String("param"))
        return CParamFile::Save(path, *ParamTables(version), nullptr);
    return ConfigVersion(version).Write(path, nullptr);
}

// Which version the file on disk is, whole; -1 for anything else.
int VersionOnDisk(const QString &kind, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    if (kind == QLatin1String("param")) {
        for (int v = 0; v < 2; ++v)
            if (bytes == CParamFile::Write(*ParamTables(v)))
                return v;
        return -1;
    }
    if (bytes.size() != CConfigFile::FILE_SIZE)
        return -1;
    CConfigFile c;
    c.Decode(bytes);
    for (int v = 0; v < 2; ++v) {
        const CConfigFile e = ConfigVersion(v);
        if (c.nBaud == e.nBaud && c.nParity == e.nParity && c.nPort == e.nPort && c.nDataBits == e.nDataBits
            && c.nStopBits == e.nStopBits)
            return v;
    }
    return -1;
}

// The child: says it has begun, then saves version 1, 0, 1, ... until it is killed.
[[noreturn]] void SaveLoop(const QString &kind, const QString &path, int started)
{
    const char c = 1;
    if (::write(started, &c, 1) != 1)
        ::_exit(2);
    for (int i = 1;; ++i) {
        if (!Save(kind, path, i % 2))
            ::_exit(1);
    }
}
}  // namespace

class tst_SaveInterrupted : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileSaving_data();
    void killedWhileSaving();
};

void tst_SaveInterrupted::killedWhileSaving_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("parameter file") << "param";
    QTest::newRow("Config.bin") << "config";
}

void tst_SaveInterrupted::killedWhileSaving()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(kind == QLatin1String("param") ? QStringLiteral("set.txt")
                                                                       : QStringLiteral("Config.bin"));
    QVERIFY(Save(kind, path, 0));
    QCOMPARE(VersionOnDisk(kind, path), 0);

    // The child does nothing but save, so a kill at any moment after it has begun falls
    // inside a save or between two. The window spans a few saves however slow this machine
    // saves, and leaves room for a child that a busy machine schedules late after the fork.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i)
        QVERIFY(Save(kind, path, 0));
    const quint32 window = quint32(qMax<qint64>(20000, 3 * clock.nsecsElapsed() / 5 / 1000));  // µs

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int seen[2] = {0, 0};
    for (int round = 0; round < ROUNDS; ++round) {
        int started[2];
        QCOMPARE(::pipe(started), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0)
            SaveLoop(kind, path, started[1]);
        ::close(started[1]);
        char c = 0;
        QCOMPARE(::read(started[0], &c, 1), ssize_t(1));
        ::close(started[0]);
        QThread::usleep(random.bounded(window));
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the child ended before it was killed");
        const int version = VersionOnDisk(kind, path);
        QVERIFY2(version >= 0, qPrintable(QStringLiteral("round %1 (seed %2) left a damaged file").arg(round).arg(seed)));
        ++seen[version];
    }
    // The kills fell in the middle of saving, not all before it started.
    QVERIFY2(seen[1] > 0, qPrintable(QStringLiteral("seed %1").arg(seed)));
    qInfo("%s: old version left %d times, new one %d times", qPrintable(kind), seen[0], seen[1]);
}

QTEST_GUILESS_MAIN(tst_SaveInterrupted)

#include "tst_SaveInterrupted.moc"
