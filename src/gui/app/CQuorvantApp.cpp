#include "gui/app/CQuorvantApp.h"
#include "gui/app/CInstanceLock.h"
#include "gui/startup/CTestCtlInit.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/base/CSignalWatch.h"
#include "core/base/VqMessageBox.h"

#include <QCoreApplication>

CQuorvantApp::CQuorvantApp(const QString &programDir)
    : m_folders(programDir),
      m_pDefs(std::make_unique<CDefinitionTables>())
{
}

CQuorvantApp::~CQuorvantApp() = default;

const QString &CQuorvantApp::InstanceName()
{
    static const QString s = QStringLiteral("TEST_ONLY_FOR_BR");
    return s;
}

bool CQuorvantApp::InitInstance()
{
    // Nothing is stored under this name; it is the program's settings key should it ever
    // keep any.
    QCoreApplication::setOrganizationName(QStringLiteral("Brelm Application!"));

    auto lock = std::make_unique<CInstanceLock>(InstanceName());
    if (!lock->TryLock()) {
        VqMessageBox(nullptr, QStringLiteral("Velquist is already running!"), QStringLiteral("Warning"),
                     MB_ICONWARNING);
        return false;
    }
    // Ended from outside (a logout, kill, Ctrl+C): the main window puts its things away
    // (the port's lock above all), then every window closes and the run ends.
    CSignalWatch watch;
    QObject::connect(&watch, &CSignalWatch::Signalled, &watch, [this] {
        if (m_pMainWnd)
            m_pMainWnd->EndNow();
        else
            QCoreApplication::exit(0);
    });
    m_pInstanceLock = std::move(lock);
    // An installed copy keeps its settings in the user's own folder, made on first start.
    // Should that fail, the main window's station check says so and ends the run.
    m_folders.MakeDataDir();

    // The start-up dialog takes its caption from the title when it is built.
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    CTestCtlInit dlgInit(*m_pDefs, m_folders.ProgramDir());
    dlgInit.exec();  // its result is not used: m_bLoaded tells

    if (m_pDefs->m_bLoaded == 1)
        RunMainWindow();
    return false;
}

// The one place that knows which window is the main window.
void CQuorvantApp::RunMainWindow()
{
    // The window keeps Init/ and the station folders in the data folder.
    CQuorvantDlg wnd(*m_pDefs, m_folders.DataDir());
    m_pMainWnd = &wnd;
    wnd.exec();
    m_pMainWnd = nullptr;
}
