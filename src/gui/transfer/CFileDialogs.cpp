/*
 * Routes every Open and Save As request through one replaceable handler. Each call packs its
 * arguments into a VqFileRequest and passes it to the installed handler or, when none is set, to a
 * modal QFileDialog built from that request.
 */
#include "gui/transfer/CFileDialogs.h"

#include <QFileDialog>

namespace {

VqFileDialogHandler &Handler()
{
    // A function-local static, created on first use and shared by all calls.
    static VqFileDialogHandler handler;
    return handler;
}

QString ShowFileDialog(const VqFileRequest &req)
{
    QFileDialog dlg(req.owner, req.strTitle);
    dlg.setAcceptMode(req.bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save takes a name that need not exist yet; Open takes only an existing file.
    dlg.setFileMode(req.bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setNameFilter(req.strFilter);
    dlg.setDefaultSuffix(req.strDefaultSuffix);
    if (!req.strProposedName.isEmpty())
        dlg.selectFile(req.strProposedName);
    // Cancel, or an accept with nothing selected, gives the empty string.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

QString Run(const VqFileRequest &req)
{
    // Copy first: the handler may run a nested event loop that replaces it.
    VqFileDialogHandler handler = Handler();
    // An empty std::function tests false, so the standard dialog is shown.
    return handler ? handler(req) : ShowFileDialog(req);
}

}  // namespace

QString VqGetSaveFileName(QWidget *owner, const QString &title, const QString &proposedName,
                          const QString &filter, const QString &defaultSuffix)
{
    return Run(VqFileRequest{true, owner, title, proposedName, filter, defaultSuffix});
}

QString VqGetOpenFileName(QWidget *owner, const QString &title, const QString &filter,
                          const QString &defaultSuffix)
{
    return Run(VqFileRequest{false, owner, title, QString(), filter, defaultSuffix});
}

VqFileDialogHandler VqSetFileDialogHandler(VqFileDialogHandler handler)
{
    // Returns the handler it replaces, so a test can put it back when it is done.
    VqFileDialogHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}
