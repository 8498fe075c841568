#pragma once
#include "gui/transfer/CFileDialogs.h"
#include <QList>
#include <QStringList>

// Scripts the file dialogs while it lives: every request is recorded and answered with
// the next path of m_Paths (none left: the user cancelled).
class FileDialogScript
{
public:
    FileDialogScript()
    {
        m_previous = VqSetFileDialogHandler([this](const VqFileRequest &req) {
            m_Requests.append(req);
            return m_Paths.isEmpty() ? QString() : m_Paths.takeFirst();
        });
    }
    ~FileDialogScript() { VqSetFileDialogHandler(m_previous); }
    FileDialogScript(const FileDialogScript &) = delete;
    FileDialogScript &operator=(const FileDialogScript &) = delete;

    QStringList m_Paths;
    QList<VqFileRequest> m_Requests;

private:
    VqFileDialogHandler m_previous;
};
