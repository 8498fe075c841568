#pragma once
#include "core/series/CDefinitionTables.h"
#include <QList>
#include <QString>

// A servo series the tool knows: its name in the start-up list, what the parameter file
// and the communication take from it, and its workbook in the Inverter folder.
struct SERVO_SERIES {
    QString strName;      // as the start-up dialog lists it
    QString strCaption;   // m_strSeriesCaption: the first line of a parameter file
    QString strTag;       // m_strSeriesTag: the start of a proposed file name
    int nCode = 0;        // m_nSeriesCode: the custom code line of a parameter file
    QString strWorkbook;  // file name of the workbook in the Inverter folder
    int nExcFrameLen = 8; // m_nExcFrameLen: the length of the series' exception frame
};

// The series list shared by the start-up dialog and the command line.
class CServoSeries
{
public:
    static const QList<SERVO_SERIES> &All();
    // Puts a series' caption, tag, code and exception frame length into the tables.
    static void Select(const SERVO_SERIES &series, CDefinitionTables &defs);
};
