#pragma once
// The demo series for the traffic monitor's and the bus scan's tests.
#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "core/base/VqMessageBox.h"
#include <QString>

// Loads the demo series of the build tree into defs; an empty text, or what went wrong.
inline QString LoadDemoSeries(CDefinitionTables &defs, const QString &configPath = QString())
{
    const QString workbook = qEnvironmentVariable("VQ_PROGRAM_DIR") + QStringLiteral("/Inverter/KL850.dat");
    QString told;
    const VqMessageHandler previous = VqSetMessageHandler([&told](const VqMessage &m) {
        told = m.text;
        return 1;
    });
    CLoadSequence load(defs);
    CLoadSequence::StepResult r = load.BeginLoad(workbook, configPath) ? CLoadSequence::LOAD_RUNNING
                                                                      : CLoadSequence::LOAD_FAILED;
    for (int i = 0; i < 10000 && r == CLoadSequence::LOAD_RUNNING; ++i)
        r = load.Step();
    VqSetMessageHandler(previous);
    if (r != CLoadSequence::LOAD_DONE)
        return told.isEmpty() ? QStringLiteral("%1 did not load").arg(workbook) : told;
    return QString();
}
