/*
 * Loads the command line's servo definitions the way the window does. The first series of
 * CServoSeries is selected into the tables, and its workbook, or the one given, is stepped through
 * CLoadSequence to its end. Any message box the load raises is caught as the error text. The
 * lookup base reads the tables held by the private first base.
 */
#include "cli/CCliSeries.h"
#include "core/series/CLoadSequence.h"
#include "core/series/CProgramFolders.h"
#include "core/series/CServoSeries.h"
#include "core/base/VqMessageBox.h"

// CCliSeriesTables is the first base, so m_pDefs already exists when CSeriesLookup is given its
// reference.
CCliSeries::CCliSeries() : CSeriesLookup(*m_pDefs) {}

CCliSeries::~CCliSeries() = default;

QString CCliSeries::DefaultWorkbook(const CProgramFolders &folders)
{
    return folders.WorkbookPath(CServoSeries::All().first().strWorkbook);
}

bool CCliSeries::Load(const CProgramFolders &folders, const QString &workbook, QString *error)
{
    const SERVO_SERIES &series = CServoSeries::All().first();
    CServoSeries::Select(series, *m_pDefs);
    const QString path = workbook.isEmpty() ? folders.WorkbookPath(series.strWorkbook) : workbook;

    // The load tells its failures in a message box; here they become the error line.
    QString told;
    // Each message the load shows overwrites told, so the last one is kept as the error.
    const VqMessageHandler previous = VqSetMessageHandler([&told](const VqMessage &m) {
        told = m.text;
        return 1;
    });
    CLoadSequence load(*m_pDefs);
    bool ok = load.BeginLoad(path, folders.ConfigPath());
    // When BeginLoad fails, no step runs. Otherwise the loop steps until LOAD_DONE, and any result
    // other than LOAD_RUNNING ends it with ok false.
    while (ok) {
        const CLoadSequence::StepResult r = load.Step();
        if (r == CLoadSequence::LOAD_DONE)
            break;
        if (r != CLoadSequence::LOAD_RUNNING)
            ok = false;
    }
    // The previous handler is restored on success and failure alike, before the error text is
    // built.
    VqSetMessageHandler(previous);
    if (!ok && error)
        *error = told.isEmpty() ? QStringLiteral("the servo definition file %1 could not be loaded").arg(path)
                                : told;
    return ok;
}
