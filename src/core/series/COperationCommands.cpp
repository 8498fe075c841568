/*
 * Carries out the Operation panel's commands: it picks the target, validates the typed speed set
 * point and sends single 16-bit writes through the engine's command queue. SendWrite16 addresses
 * either the active servo or slave 0, as the last OnActiveServo or OnAllServo call left
 * m_bActiveServo. The speed is written to a register chosen from the parameter table, and each
 * operation row writes its own value to the command register.
 */
#include "core/series/COperationCommands.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include "core/base/ResourceIds.h"
#include "core/base/VqMessageBox.h"

COperationCommands::COperationCommands(CCommEngine &engine)
    : m_engine(engine)
{
}

void COperationCommands::OnActiveServo()
{
    // SendWrite16 reads this flag to choose the slave of each later write.
    m_engine.m_bActiveServo = 1;
    m_engine.View().SetControlText(
        IDC_STATIC_TARGET,
        QStringLiteral("The servo of device ID\"%1\" will respond to these commands.").arg(m_engine.m_nServoId));
}

void COperationCommands::OnAllServo()
{
    m_engine.m_bActiveServo = 0;
    m_engine.View().SetControlText(IDC_STATIC_TARGET, QStringLiteral("All servos will respond to these commands."));
}

bool COperationCommands::ParseSpeed(const QString &text, int *value)
{
    // The series allows no decimal places: a typed fraction is cut off.
    const SCALED_VALUE v = CValueFormat::ParseScaledValue(text, 0);
    if (!v.bValid || v.nValue < SPEED_SET_MIN || v.nValue > SPEED_SET_MAX)
        return false;
    *value = v.nValue;
    return true;
}

bool COperationCommands::OnSpeedChange(const QString &text)
{
    int value = 0;
    if (!ParseSpeed(text, &value)) {
        VqMessageBox(m_engine.View().MessageOwner(), QStringLiteral("Data is invalid!"),
                     QStringLiteral("Warning"), MB_ICONEXCLAMATION);
        return false;
    }
    // Only a valid entry replaces the stored speed; a refused edit keeps the previous one.
    m_nSpeedSet = value;
    return true;
}

bool COperationCommands::CheckPortOpen()
{
    if (m_engine.m_bPortOpen)
        return true;
    VqMessageBox(m_engine.View().MessageOwner(), QStringLiteral("Please open COM port!"),
                 QStringLiteral("Warning"), MB_ICONERROR);
    return false;
}

void COperationCommands::SendWrite16(int addr, int value)
{
    COMM_REQUEST req;
    req.byKind = REQ_WRITE16;
    req.byPriority = PRIO_SPEED;
    // Slave 0 when commands go to all servos.
    req.bySlave = m_engine.m_bActiveServo ? quint8(m_engine.m_nServoId) : 0;
    req.nAddr = addr;
    req.nValue = value;
    m_engine.EnqueueCommand(req);
}

void COperationCommands::OnSpeedSet(const QString &text)
{
    if (!CheckPortOpen())
        return;
    // Send what the field shows, never an older value kept after a refused edit.
    int value = 0;
    if (!ParseSpeed(text, &value)) {
        VqMessageBox(m_engine.View().MessageOwner(), QStringLiteral("Data is invalid!"),
                     QStringLiteral("Warning"), MB_ICONEXCLAMATION);
        return;
    }
    m_nSpeedSet = value;
    SendWrite16(SpeedSetRegister(m_engine.Defs()), m_nSpeedSet);
}

void COperationCommands::OnOperation(int codeRow)
{
    const CDefinitionTables &defs = m_engine.Defs();
    // A missing command register or out-of-range row returns silently, before the port check, so
    // no box appears.
    if (!HasCommandRegister(defs) || codeRow < 0 || codeRow >= OPERATION_ROWS)
        return;
    if (!CheckPortOpen())
        return;
    // The chosen row's value is written to the address held in the command row.
    SendWrite16(defs.m_OperationValue[OP_COMMAND], defs.m_OperationValue[codeRow]);
}

int COperationCommands::SpeedSetRegister(const CDefinitionTables &defs)
{
    // Only the exact text "5" in row 2's default selects register A; any other text, such as
    // "5.0", selects B.
    const bool rowA = defs.m_ParamText[2][PT_DEFAULT] == QLatin1String("5");
    return defs.m_OperationValue[rowA ? OP_SPEED_SET_A : OP_SPEED_SET_B];
}

bool COperationCommands::HasCommandRegister(const CDefinitionTables &defs)
{
    // The series has a command register when its text cell is not the null text.
    return defs.m_OperationText[OP_COMMAND][1] != TextNull();
}
