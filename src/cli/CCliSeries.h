#pragma once
#include "core/series/CDefinitionTables.h"
#include "core/series/CSeriesLookup.h"
#include <QList>
#include <QString>
#include <memory>

class CProgramFolders;

// The definitions of the command line, made before the lookup that reads them.
struct CCliSeriesTables {
    std::unique_ptr<CDefinitionTables> m_pDefs = std::make_unique<CDefinitionTables>();
};

// The series knowledge of the command line: the definitions loaded from the workbook as
// the window loads them, and what the commands ask of a parameter row (CSeriesLookup).
class CCliSeries : private CCliSeriesTables, public CSeriesLookup
{
public:
    CCliSeries();
    ~CCliSeries();

    // Loads the series' workbook (workbook, or the series' own in the Inverter folder) to
    // its end; false with the load's own message in *error.
    bool Load(const CProgramFolders &folders, const QString &workbook, QString *error);
    // The series' own workbook in the Inverter folder.
    static QString DefaultWorkbook(const CProgramFolders &folders);

    const CDefinitionTables &Defs() const { return *m_pDefs; }
    CDefinitionTables &Defs() { return *m_pDefs; }
};
