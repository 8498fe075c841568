#include "gui/app/CInstanceLock.h"
#include "gui/app/CQuorvantApp.h"
#include "gui/startup/CTestCtlInit.h"
#include "core/base/ResourceIds.h"
#include "MessageRecorder.h"
#include "UnprivilegedRun.h"
#include "WorkbookBuilder.h"
#include "gui/settings/CSerialPortSet.h"
#include "gui/mainwnd/CQuorvantDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The application object: one running copy, the start-up dialog first, the main window
// only after a complete load.
class tst_CQuorvantApp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;  // the temporary folder the instance lock lives in

    // Watches the modal windows that the run opens and acts on each once: Start or Exit
    // in the start-up dialog, the close box of any other window.
    struct Watcher {
        QStringList seen;  // class name and caption of each window
        bool lockedMeanwhile = false;
        bool startLoad = false;
        QWidget *last = nullptr;
        QTimer timer;
        QElapsedTimer clock;

        explicit Watcher(bool start) : startLoad(start)
        {
            clock.start();
            timer.setInterval(10);
            QObject::connect(&timer, &QTimer::timeout, [this] { Look(); });
            timer.start();
        }

        void Look()
        {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            if (clock.elapsed() > 30000) {  // never hang the suite
                w->close();
                return;
            }
            if (w == last)
                return;
            last = w;
            seen << QStringLiteral("%1: %2").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
            if (auto *init = qobject_cast<CTestCtlInit *>(w)) {
                CInstanceLock other(CQuorvantApp::InstanceName());
                lockedMeanwhile = !other.TryLock();
                init->Ctl<QPushButton>(startLoad ? IDOK : IDCANCEL)->click();
            } else {
                w->close();
            }
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // A private temporary folder: the lock of this test must not meet a running copy.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        QCOMPARE(QDir(QDir::tempPath()).canonicalPath(), QDir(m_tmp.path()).canonicalPath());
    }

    void secondInstanceIsRefused()
    {
        const QString path = CInstanceLock::LockPath(CQuorvantApp::InstanceName());
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath() + "/x").absolutePath());
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("TEST_ONLY_FOR_BR")));
        QLockFile running(path);
        QVERIFY(running.tryLock(0));

        QTemporaryDir programDir;
        MessageRecorder boxes;
        Watcher watch(false);
        CQuorvantApp app(programDir.path());
        QVERIFY(!app.InitInstance());
        QCOMPARE(boxes.m_Shown.size(), 1);
        QCOMPARE(boxes.m_Shown[0].text, QStringLiteral("Velquist is already running!"));
        QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Warning"));
        QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
        QVERIFY(boxes.m_Shown[0].owner == nullptr);
        QCOMPARE(watch.seen, QStringList());
        QVERIFY(app.Defs().m_strTitle.isEmpty());
        QVERIFY(running.isLocked());  // the running copy keeps its lock
    }

    void exitBeforeStartEndsTheRun()
    {
        QTemporaryDir programDir;
        MessageRecorder boxes;
        {
            Watcher watch(false);
            CQuorvantApp app(programDir.path());
            QVERIFY(!app.InitInstance());
            QCOMPARE(watch.seen, QStringList{"CTestCtlInit: Velquist"});
            QVERIFY(watch.lockedMeanwhile);
            QCOMPARE(app.Defs().m_bLoaded, 0);
        }
        QCOMPARE(boxes.m_Shown.size(), 0);
        // The lock goes with the application object.
        CInstanceLock next(CQuorvantApp::InstanceName());
        QVERIFY(next.TryLock());
    }

    void completeLoadOpensTheMainWindow()
    {
        QTemporaryDir programDir;
        QVERIFY(QDir(programDir.path()).mkpath("Inverter"));
        QVERIFY(WorkbookBuilder::Minimal().Save(programDir.filePath("Inverter/KL850.dat")));
        MessageRecorder boxes;
        Watcher watch(true);
        CQuorvantApp app(programDir.path());
        QVERIFY(!app.InitInstance());
        QCOMPARE(watch.seen.size(), 2);
        QCOMPARE(watch.seen[0], QStringLiteral("CTestCtlInit: Velquist"));
        QVERIFY2(watch.seen[1].startsWith(QStringLiteral("CQuorvantDlg: Velquist")), qPrintable(watch.seen[1]));
        QCOMPARE(app.Defs().m_bLoaded, 1);
        QCOMPARE(app.Defs().m_nGroupCount, 2);
        QVERIFY(QFileInfo(programDir.filePath("History")).isDir());  // the main window started up
        QCOMPARE(boxes.m_Shown.size(), 0);
    }

    // Installed where the user may not write: the settings chosen in Config and the station
    // folders go to the user's own folder, the next start reads them from there, and the
    // program folder stays as it was installed.
    void installedCopyKeepsSettingsInTheUsersFolder()
    {
        const char *const handedOver = "VQ_TEST_INSTALLED_WORKBOOK";
        if (UnprivilegedRun::NeedsChild()) {
            // The workbook maker lives in the build folder, which the child does not reach.
            QTemporaryDir fixture(QStringLiteral("/tmp/vq-fixture-XXXXXX"));  // not the private TMPDIR
            const QString workbook = fixture.filePath("KL850.dat");
            QVERIFY(WorkbookBuilder::Minimal().Save(workbook));
            QVERIFY(QFile::setPermissions(fixture.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                              | QFile::ReadOther | QFile::ExeOther));
            QVERIFY(QFile::setPermissions(workbook, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
            qputenv(handedOver, QFile::encodeName(workbook));
            UNPRIVILEGED_RUN("installedCopyKeepsSettingsInTheUsersFolder");
            qunsetenv(handedOver);
            return;
        }
        QTemporaryDir root;
        const QString bin = root.filePath("usr/bin");
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QDir().mkpath(root.filePath("usr/share/velquist/Inverter")));
        const QString installed = root.filePath("usr/share/velquist/Inverter/KL850.dat");
        if (qEnvironmentVariableIsSet(handedOver))
            QVERIFY(QFile::copy(qEnvironmentVariable(handedOver), installed));
        else
            QVERIFY(WorkbookBuilder::Minimal().Save(installed));
        QVERIFY(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        const QString userData = root.filePath("home/.local/share/velquist");
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("home/.local/share")));

        // First start: Start, then Config in the main window, 9600 baud, OK, close.
        int configShown = 0;
        auto firstRun = [&](QWidget *w) {
            if (auto *init = qobject_cast<CTestCtlInit *>(w)) {
                init->Ctl<QPushButton>(IDOK)->click();
            } else if (auto *main = qobject_cast<CQuorvantDlg *>(w)) {
                if (configShown++ == 0)
                    QTimer::singleShot(0, main->Ctl<QPushButton>(IDC_BTN_CONFIG), &QPushButton::click);
                else
                    main->close();
            } else if (auto *set = qobject_cast<CSerialPortSet *>(w)) {
                set->Ctl<QComboBox>(IDC_CB_BAUD)->setCurrentText(QStringLiteral("9600"));
                set->Ctl<QPushButton>(IDOK)->click();
            } else {
                w->close();
            }
        };
        MessageRecorder boxes;
        {
            ModalDriver drive(firstRun);
            CQuorvantApp app(bin);
            app.InitInstance();
            QCOMPARE(app.Defs().m_bLoaded, 1);
            QCOMPARE(app.Defs().m_strCommSettings, QStringLiteral("9600,N,8,1"));
        }
        QCOMPARE(boxes.Texts(), QStringList());
        QCOMPARE(configShown, 2);
        QFile config(userData + "/Init/Config.bin");
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray bytes = config.readAll();
        QCOMPARE(bytes.size(), 187);
        QCOMPARE(int(bytes[42]), 6);  // 9600
        QVERIFY(QFileInfo(userData + "/RecordResult").isDir());
        QVERIFY(QFileInfo(userData + "/History").isDir());
        QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        // Next start: the start-up load takes the saved settings from the user's folder.
        {
            ModalDriver drive([](QWidget *w) {
                if (auto *init = qobject_cast<CTestCtlInit *>(w))
                    init->Ctl<QPushButton>(IDOK)->click();
                else
                    w->close();
            });
            CQuorvantApp app(bin);
            app.InitInstance();
            QCOMPARE(app.Defs().m_bLoaded, 1);
            QCOMPARE(app.Defs().m_strCommSettings, QStringLiteral("9600,N,8,1"));
        }
        QCOMPARE(boxes.Texts(), QStringList());
        QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    // Acts once on each modal window the run opens, the newest first.
    struct ModalDriver {
        std::function<void(QWidget *)> act;
        QWidget *last = nullptr;
        QTimer timer;
        QElapsedTimer clock;

        explicit ModalDriver(std::function<void(QWidget *)> a) : act(std::move(a))
        {
            clock.start();
            timer.setInterval(10);
            QObject::connect(&timer, &QTimer::timeout, [this] {
                QWidget *w = QApplication::activeModalWidget();
                if (!w)
                    return;
                if (clock.elapsed() > 30000) {  // never hang the suite
                    w->close();
                    return;
                }
                if (w == last)
                    return;
                last = w;
                act(w);
            });
            timer.start();
        }
    };
};

QTEST_MAIN(tst_CQuorvantApp)
#include "tst_CQuorvantApp.moc"
