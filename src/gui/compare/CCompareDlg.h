#pragma once
#include "core/params/CParamCompare.h"
#include <QDialog>
#include <QSet>
#include <QTimer>

class CCommEngine;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct CDefinitionTables;

// The Compare window: the values in the list against the drive (read fresh), a
// parameter file or the series' defaults, showing only the rows that differ. The rows can
// be checked and their list values downloaded, each then read back and marked verified
// or failed: against the drive to put the list's values back, against a file or the
// defaults to write only the rows that differ from them. The other side's values can be
// taken into the list, and the differences saved as a text file.
//
// It stays open beside the main window, whose buttons go on working (Servo Stop, say,
// before "★" rows can be checked); the check rules follow the drive's run state as it
// changes, and the list values shown follow the list. Closing it only hides it.
class CCompareDlg : public QDialog
{
    Q_OBJECT
public:
    enum Column { COL_CODE, COL_NAME, COL_LIST, COL_OTHER, COL_UNIT, COL_MARK, COL_RESULT, COL_COUNT };

    static constexpr const char *SETTINGS_KEY = "Compare";  // where it was left

    CCompareDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent = nullptr);

    // Shows the window (beside its parent the first time) and brings it to the front.
    void ShowBeside();
    // The list's values changed (a read-all, a file loaded, an edit): shown anew.
    void OnListChanged();

    // The buttons' work.
    void OnCompareDrive();
    void OnCompareFile();
    void OnCompareDefaults();
    void OnDownloadSelected();
    void OnTakeValues();
    void OnSaveDifferences();
    void OnCheckAll(bool check);

    const CParamCompare &Comparison() const { return m_Compare; }
    // The list item of a parameter row, null when the row is not listed.
    QTreeWidgetItem *ItemOfRow(int row) const;
    // Rows checked for download, in table order.
    QVector<int> CheckedRows() const;

    QPushButton *m_btnDrive = nullptr;
    QPushButton *m_btnFile = nullptr;
    QPushButton *m_btnDefaults = nullptr;
    QPushButton *m_btnCheckAll = nullptr;
    QPushButton *m_btnUncheckAll = nullptr;
    QPushButton *m_btnDownload = nullptr;
    QPushButton *m_btnTake = nullptr;
    QPushButton *m_btnSave = nullptr;
    QPushButton *m_btnClose = nullptr;
    QLineEdit *m_editFilter = nullptr;
    QTreeWidget *m_listDiff = nullptr;
    QLabel *m_staticSource = nullptr;
    QLabel *m_staticCount = nullptr;
    QLabel *m_staticSummary = nullptr;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void BuildLayout();
    void Fill();
    void FillItem(QTreeWidgetItem *item, const COMPARE_ROW &row);
    void ApplyCheckRules();
    void ApplyFilter();
    void UpdateCount();
    void UpdateButtons();
    void OnItemChanged(QTreeWidgetItem *item, int column);
    void OnTick();

    CDefinitionTables &m_defs;
    CCommEngine &m_engine;
    CParamCompare m_Compare;
    QSet<int> m_Checked;       // rows checked, kept across refills of the list
    bool m_bFilling = false;   // the list is being rebuilt: its changes are not the user's
    int m_nRunningShown = -1;  // run state the check rules were last applied for
    bool m_bPlaced = false;    // placed beside the main window once
    QTimer m_timer;
};
