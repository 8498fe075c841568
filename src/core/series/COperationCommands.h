#pragma once
#include <QString>

class CCommEngine;
struct CDefinitionTables;

constexpr int SPEED_SET_MIN = -32768;  // the set-point register is 16 bits, signed
constexpr int SPEED_SET_MAX = 32767;

// The Servo Select, Speed Setting and Operation groups of the main window: which servos
// respond, the speed set-point, and the four operation commands. Requests go through the
// engine's command ring; texts and message boxes through its view.
class COperationCommands
{
public:
    explicit COperationCommands(CCommEngine &engine);

    void OnActiveServo();
    void OnAllServo();
    // Every change of the speed text. Returns false (after "Data is invalid!") when the
    // text is refused; m_nSpeedSet then keeps its value.
    bool OnSpeedChange(const QString &text);
    // The Set button, or Enter in the speed field, with the field's current text.
    void OnSpeedSet(const QString &text);
    // One of the four operation buttons: codeRow is the Operation row holding its code.
    void OnOperation(int codeRow);

    // The register of the speed set-point: the series with default "5" in parameter row 2
    // keeps it in Operation row 11, the others in row 14.
    static int SpeedSetRegister(const CDefinitionTables &defs);
    // The series names a register for the operation commands.
    static bool HasCommandRegister(const CDefinitionTables &defs);
    // A speed text as a set-point: valid, and within the register's range.
    static bool ParseSpeed(const QString &text, int *value);

    int m_nSpeedSet = 0;

private:
    bool CheckPortOpen();
    void SendWrite16(int addr, int value);

    CCommEngine &m_engine;
};
