#pragma once
#include "core/series/CDefinitionTables.h"
#include "core/series/CProgramFolders.h"
#include <QString>
#include <memory>

class CInstanceLock;
class CQuorvantDlg;

// The application object: refuses a second running copy, runs the start-up dialog that
// loads the series definitions, and then, only if they are complete, the main window.
// It owns the definition tables for the whole run.
class CQuorvantApp
{
public:
    // programDir: the program's folder; empty for the folder of the executable.
    explicit CQuorvantApp(const QString &programDir = QString());
    ~CQuorvantApp();
    CQuorvantApp(const CQuorvantApp &) = delete;
    CQuorvantApp &operator=(const CQuorvantApp &) = delete;

    // The whole run: returns when the last window has closed (or at once for a second
    // copy). Returns false, as there is no message loop to enter afterwards.
    bool InitInstance();

    CDefinitionTables &Defs() { return *m_pDefs; }
    const QString &ProgramDir() const { return m_folders.ProgramDir(); }

    static const QString &InstanceName();  // "TEST_ONLY_FOR_BR"

private:
    void RunMainWindow();

    CProgramFolders m_folders;
    // Heap: the tables hold several thousand texts.
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CInstanceLock> m_pInstanceLock;
    CQuorvantDlg *m_pMainWnd = nullptr;  // while it runs
};
