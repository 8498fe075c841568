/*
 * Holds the single series the tool lists, built once on the first call, and copies its caption,
 * tag, code and frame length into the tables; name and workbook stay with the caller.
 */
#include "core/series/CServoSeries.h"

const QList<SERVO_SERIES> &CServoSeries::All()
{
    static const QList<SERVO_SERIES> series = {
        {QStringLiteral("HMR400 Series Servo"),
         QString::fromUtf8("Servo Type\xEF\xBC\x9AHMR400 Series Servo"),  // full-width colon
         QStringLiteral("HMR400_Parameter"), 9, QStringLiteral("KL850.dat"), 8},
    };
    return series;
}

void CServoSeries::Select(const SERVO_SERIES &series, CDefinitionTables &defs)
{
    defs.m_strSeriesCaption = series.strCaption;
    defs.m_strSeriesTag = series.strTag;
    defs.m_nSeriesCode = series.nCode;
    defs.m_nExcFrameLen = series.nExcFrameLen;
}
