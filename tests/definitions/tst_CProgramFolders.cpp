#include "core/series/CProgramFolders.h"
#include "UnprivilegedRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Where a portable and an installed copy keep their files.
class tst_CProgramFolders : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString Path(const QString &rel) const { return m_tmp->filePath(rel); }
    QString UserData() const { return Path(QStringLiteral("xdg/velquist")); }

    static bool Touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("PK") == 2;
    }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("xdg"))));
    }

    void cleanup()
    {
        // A read-only folder left behind would stop the temporary folder's removal.
        QFile::setPermissions(Path(QStringLiteral("prefix/bin")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(Path(QStringLiteral("portable")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The build tree and an unpacked copy: everything beside the executable, as ever.
    void portableCopyKeepsEverythingBesideTheProgram()
    {
        const QString prog = Path(QStringLiteral("portable"));
        QVERIFY(Touch(prog + QStringLiteral("/Inverter/KL850.dat")));
        const CProgramFolders f(prog);
        QVERIFY(!f.IsInstalled());
        QCOMPARE(f.ProgramDir(), prog);
        QCOMPARE(f.DataDir(), prog);
        QCOMPARE(f.ConfigPath(), prog + QStringLiteral("/Init/Config.bin"));
        QCOMPARE(f.InitDir(), prog + QStringLiteral("/Init"));
        QCOMPARE(f.ComLinkDir(), prog + QStringLiteral("/Init/SerialComm"));
        QCOMPARE(CProgramFolders::StationRecordIn(f.DataDir()), prog + QStringLiteral("/Init/Init.bin"));
        QCOMPARE(f.WorkbookPath(QStringLiteral("KL850.dat")), prog + QStringLiteral("/Inverter/KL850.dat"));
        // Even a workbook in the user's folder does not change where a portable copy looks.
        QVERIFY(Touch(UserData() + QStringLiteral("/Inverter/KL850.dat")));
        QCOMPARE(f.WorkbookPath(QStringLiteral("KL850.dat")), prog + QStringLiteral("/Inverter/KL850.dat"));
        QVERIFY(f.MakeDataDir().isEmpty());
        QVERIFY(!QFileInfo::exists(UserData() + QStringLiteral("/Init")));
        // A portable folder without workbooks (an empty one) stays portable too.
        QVERIFY(!CProgramFolders(Path(QStringLiteral("xdg"))).IsInstalled());
    }

    // <prefix>/bin beside <prefix>/share/velquist: the user's folder, even where bin may
    // be written (root, a prefix in the user's home).
    void installedLayoutUsesTheUsersFolder()
    {
        const QString bin = Path(QStringLiteral("prefix/bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString shared = Path(QStringLiteral("prefix/share/velquist/Inverter/KL850.dat"));
        QVERIFY(Touch(shared));
        const CProgramFolders f(bin);
        QVERIFY(f.IsInstalled());
        QCOMPARE(f.DataDir(), UserData());
        QCOMPARE(f.SharedDir(), Path(QStringLiteral("prefix/share/velquist")));
        QCOMPARE(f.ConfigPath(), UserData() + QStringLiteral("/Init/Config.bin"));
        QCOMPARE(f.ComLinkDir(), UserData() + QStringLiteral("/Init/SerialComm"));

        // The installed workbook, until the user puts one of that name in his own folder.
        QCOMPARE(f.WorkbookPath(QStringLiteral("KL850.dat")), shared);
        QCOMPARE(f.WorkbookPath(QStringLiteral("OTHER.dat")),
                 Path(QStringLiteral("prefix/share/velquist/Inverter/OTHER.dat")));
        QVERIFY(Touch(UserData() + QStringLiteral("/Inverter/KL850.dat")));
        QCOMPARE(f.WorkbookPath(QStringLiteral("KL850.dat")), UserData() + QStringLiteral("/Inverter/KL850.dat"));

        // Created on first start, nested folders and all.
        QVERIFY(QDir(Path(QStringLiteral("xdg"))).removeRecursively());
        QVERIFY(f.MakeDataDir().isEmpty());
        QVERIFY(QFileInfo(UserData()).isDir());
        QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A program folder the user may not write, with nothing installed beside it.
    void readOnlyProgramFolderUsesTheUsersFolder()
    {
        if (UnprivilegedRun::NeedsChild()) {
            UNPRIVILEGED_RUN("readOnlyProgramFolderUsesTheUsersFolder");
            return;
        }
        const QString prog = Path(QStringLiteral("portable"));
        QVERIFY(Touch(prog + QStringLiteral("/Inverter/KL850.dat")));
        QVERIFY(!CProgramFolders(prog).IsInstalled());
        QVERIFY(QFile::setPermissions(prog, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(!CProgramFolders::IsWritableDir(prog));
        const CProgramFolders f(prog);
        QVERIFY(f.IsInstalled());
        QCOMPARE(f.DataDir(), UserData());
        QCOMPARE(f.ConfigPath(), UserData() + QStringLiteral("/Init/Config.bin"));
        QVERIFY(f.MakeDataDir().isEmpty());
        QVERIFY(QFileInfo(UserData()).isDir());
    }

    void userDataFolderFollowsXdgDataHome()
    {
        QCOMPARE(CProgramFolders::UserDataDir(), UserData());
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(CProgramFolders::UserDataDir(), QDir::homePath() + QStringLiteral("/.local/share/velquist"));
    }
};

QTEST_GUILESS_MAIN(tst_CProgramFolders)
#include "tst_CProgramFolders.moc"
