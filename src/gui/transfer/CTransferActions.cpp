#include "gui/transfer/CTransferActions.h"
#include "core/line/CCommEngine.h"
#include "core/params/CReadBackCheck.h"
#include "core/series/CDefinitionTables.h"
#include "core/base/VqMessageBox.h"
#include "gui/transfer/CDownloadParameter.h"
#include "gui/transfer/CDownloadSelect.h"
#include "gui/transfer/CFileDialogs.h"
#include "core/params/CParamFile.h"
#include "gui/transfer/CParameterModifyDlg.h"
#include "gui/transfer/CReadBackDlg.h"
#include "gui/transfer/CUpateParameterDlg.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {
const QString FILE_FILTER = QStringLiteral("txt file(*.txt)");
const QString FILE_SUFFIX = QStringLiteral("txt");
}

CTransferActions::CTransferActions(CDefinitionTables &defs, CCommEngine &engine, QWidget *owner)
    : m_defs(defs), m_engine(engine), m_pOwner(owner)
{
}

void CTransferActions::ShowError(const QString &text)
{
    VqMessageBox(m_pOwner, text, QStringLiteral("Error"), MB_ICONERROR);
}

void CTransferActions::BuildFileHeader()
{
    m_strFileHeader = CParamFile::BuildFileHeader(m_defs.m_strSeriesCaption, m_defs.m_nSeriesCode);
    m_strFileName = CParamFile::ProposedFileName(m_defs.m_strSeriesTag, QDateTime::currentDateTime());
    m_strFileTitle = m_defs.m_strSeriesTag;
}

void CTransferActions::OnSaveFile()
{
    if (m_defs.m_nParamSetCount == 0) {
        VqMessageBox(m_pOwner, QStringLiteral("Please read the all parameter!"), QStringLiteral("Warning"),
                     MB_ICONWARNING);
        return;
    }
    BuildFileHeader();
    // A name typed without a suffix gets ".txt", the only files the loader takes.
    const QString path = VqGetSaveFileName(m_pOwner, m_strFileTitle, m_strFileName, FILE_FILTER, FILE_SUFFIX);
    if (path.isEmpty())
        return;

    // The chosen file is replaced only once the whole new file is written.
    if (!CParamFile::Save(path, m_defs, nullptr)) {
        ShowError(QStringLiteral("The file \"%1\" could not be written.").arg(QDir::toNativeSeparators(path)));
    }
}

void CTransferActions::OnLoadFile()
{
    const QString path = VqGetOpenFileName(m_pOwner, QString(), FILE_FILTER, FILE_SUFFIX);
    if (path.isEmpty())
        return;

    // A file too long for the reader is refused whatever its kind.
    QByteArray bytes;
    if (!CParamFile::ReadFile(path, m_defs, &bytes) || bytes.size() > CParamFile::MaxFileSize(m_defs)) {
        ShowError(CParamFile::TextInvalidFile());
        return;
    }

    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || name.mid(dot) != QLatin1String(".txt"))
        return;

    // A damaged file is refused whole, naming its first wrong line; nothing of it is
    // loaded or downloaded.
    const CParamFile::ParseResult res = CParamFile::Parse(bytes, m_defs);
    if (res.nStatus != CParamFile::PARSE_OK) {
        ShowError(CParamFile::RefusalText(res));
        return;
    }
    CParamFile::Apply(res, m_defs);
    ++m_defs.m_nParamSetCount;
    m_engine.View().RefreshValues(0, 0);
    if (m_engine.m_bPortOpen == 1 && !m_engine.m_bServoRunning)
        RunDownload();
}

void CTransferActions::OnReadAll()
{
    if (m_engine.m_bPortOpen != 1) {
        VqMessageBox(m_pOwner, QStringLiteral("Please open port and connect the servo!"),
                     QStringLiteral("Warning"), MB_ICONWARNING);
        return;
    }
    m_engine.StartReadBatch();
    CUpateParameterDlg dlg(m_defs, m_engine, m_pOwner);
    if (dlg.exec() != QDialog::Accepted) {
        m_engine.CancelBatch();
        return;
    }
    // Now a parameter set: the list marks the values a download would refuse.
    m_engine.View().RefreshValues(0, 0);
}

void CTransferActions::OnDownload()
{
    if (m_engine.m_bPortOpen != 1) {
        ShowError(QStringLiteral("Please open port and connect the servo!"));
        return;
    }
    if (m_engine.m_bServoRunning) {
        ShowError(QStringLiteral("Please stop the servo!"));
        return;
    }
    if (m_defs.m_nParamSetCount == 0) {
        ShowError(QStringLiteral("Please load file or read all parameter!"));
        return;
    }
    RunDownload();
}

void CTransferActions::RunDownload()
{
    {
        CDownloadSelect select(m_pOwner);
        if (select.exec() != QDialog::Accepted)
            return;
    }
    m_engine.StartDownloadBatch();
    {
        CDownloadParameter dlg(m_defs, m_engine, m_pOwner);
        if (dlg.exec() != QDialog::Accepted) {
            m_engine.CancelBatch();
            return;
        }
    }
    CheckDownload();
}

// A download is done only when the drive holds what was sent: the rows whose write the
// drive answered are read back into the engine's shadow table (the list keeps the values
// sent), and one box says how many hold the value sent and which do not.
void CTransferActions::CheckDownload()
{
    QVector<int> rows;
    for (int r = 0; r < PARAM_ROWS; ++r) {
        if (m_engine.m_BatchReply[r] != BR_NONE)
            rows.append(r);
    }
    if (rows.isEmpty())
        return;
    const QVector<READBACK_ROW> results =
        CReadBackDlg::Check(m_defs, m_engine, rows, m_defs.m_ParamValue, true, m_pOwner);
    bool ok = false;
    const QString report = CReadBackCheck::DownloadReport(m_defs, results, &ok);
    if (ok)
        VqMessageBox(m_pOwner, report, QStringLiteral("Download Parameter"), MB_ICONINFORMATION);
    else
        ShowError(report);
}

void CTransferActions::OnParamDblClk()
{
    const int group = m_defs.m_nSelGroup;
    const int listRow = m_defs.m_nSelRow;
    const int row = (group >= 0 && group < m_defs.m_nGroupCount && listRow >= 0)
                        ? m_defs.m_Group[group].nFirst + listRow
                        : -1;
    if (row < 0 || row >= PARAM_ROWS) {
        m_engine.m_nCurParam = -1;
        return;
    }
    m_engine.m_nCurParam = row;

    // A fresh read of the row, so the dialog shows what the drive holds now.
    if (m_engine.m_bPortOpen == 1) {
        const int count = m_defs.RegisterCount(row);
        if (count > 0) {
            COMM_REQUEST req;
            req.byKind = count == 1 ? REQ_READ16 : REQ_READ32;
            req.byPriority = PRIO_PARAM;
            req.bySlave = quint8(m_engine.m_nServoId);
            req.nAddr = m_defs.m_ParamAddr[row];
            req.nCount = count;
            req.pDest = &m_defs.m_ParamValue[row];
            m_engine.EnqueueCommand(req);
        }
    }

    {
        CParameterModifyDlg dlg(m_defs, m_engine, m_pOwner);
        dlg.exec();
    }
    m_engine.View().RefreshValues(m_defs.m_nSelRow, 1);
}
