#pragma once
#include <QString>

struct CDefinitionTables;
class CCommEngine;
class QWidget;

// The main window's transfer buttons and the list's double click: save and load a
// parameter file (S, L), read all parameters (R), download all parameters (D), and edit
// one parameter. Every refusal is one message box; the batches run on the engine's tick
// while their progress dialogs are open.
class CTransferActions
{
public:
    CTransferActions(CDefinitionTables &defs, CCommEngine &engine, QWidget *owner);

    void OnSaveFile();
    void OnLoadFile();
    void OnReadAll();
    void OnDownload();
    void OnParamDblClk();

    // Built on each save: the three header lines, the proposed name, the dialog title.
    const QString &FileHeader() const { return m_strFileHeader; }
    const QString &FileName() const { return m_strFileName; }
    const QString &FileTitle() const { return m_strFileTitle; }

private:
    void BuildFileHeader();
    // The confirmation and the batch with its progress dialog; the caller has checked
    // the port, the run state and the parameter set.
    void RunDownload();
    // Reads back the rows the download just wrote and says in one box whether the drive
    // holds what was sent.
    void CheckDownload();
    void ShowError(const QString &text);

    CDefinitionTables &m_defs;
    CCommEngine &m_engine;
    QWidget *m_pOwner;
    QString m_strFileHeader;
    QString m_strFileName;
    QString m_strFileTitle;
};
