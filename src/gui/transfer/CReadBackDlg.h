#pragma once
#include "core/params/CReadBackCheck.h"
#include "gui/transfer/CBatchProgressDlg.h"

// Progress of reading back the rows a download wrote, into the engine's shadow table:
// the list keeps the values that were sent.
class CReadBackDlg : public CBatchProgressDlg
{
    Q_OBJECT
public:
    CReadBackDlg(CDefinitionTables &defs, CCommEngine &engine, int rows, QWidget *parent = nullptr);

    // After a download batch: reads back, with this dialog open, the rows whose write the
    // drive answered (none when readBack is false), then says what each of rows was found
    // to hold. sent: the values written, by row. A read-back the user stops leaves the rows
    // not read yet unchecked.
    static QVector<READBACK_ROW> Check(CDefinitionTables &defs, CCommEngine &engine, const QVector<int> &rows,
                                       const int *sent, bool readBack, QWidget *owner);
};
