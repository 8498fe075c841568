#pragma once
#include <QString>
#include <functional>

class QWidget;

// Every Open and Save As dialog of the tool goes through these two functions. The GUI
// shows QFileDialog; tests install a handler that scripts the chosen path. An empty
// result means the user cancelled.
struct VqFileRequest {
    bool bSave = false;
    QWidget *owner = nullptr;
    QString strTitle;
    QString strProposedName;
    QString strFilter;         // Qt form, e.g. "txt file(*.txt)"
    QString strDefaultSuffix;  // appended to a typed name without a suffix
};

using VqFileDialogHandler = std::function<QString(const VqFileRequest &)>;

// Save As: asks before overwriting an existing file.
QString VqGetSaveFileName(QWidget *owner, const QString &title, const QString &proposedName,
                          const QString &filter, const QString &defaultSuffix);
QString VqGetOpenFileName(QWidget *owner, const QString &title, const QString &filter,
                          const QString &defaultSuffix);

// Installs a handler (empty: the standard dialogs) and returns the one it replaces.
VqFileDialogHandler VqSetFileDialogHandler(VqFileDialogHandler handler);
