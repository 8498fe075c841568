#pragma once
// The command line's tests: velquist-cli run in-process in a program folder of its own
// (the demo series in Inverter/, no Config.bin) against a simulated drive on COM7.
#include "ServoSimProcess.h"
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include "cli/CCliSeries.h"
#include "core/series/CProgramFolders.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

// What a run of the command gave.
struct CliRun {
    int nExit = -1;
    QString strOut;
    QString strErr;
    QStringList OutLines() const { return strOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QStringList ErrLines() const { return strErr.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Cells of an output line: columns are two or more spaces apart.
inline QStringList Cells(const QString &line)
{
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    return line.trimmed().split(gap);
}

// The command run as the program runs it, its streams captured.
inline CliRun RunCli(const QString &programDir, const QStringList &args)
{
    QByteArray out, err;
    CCliConsole console(&out, &err);
    CCliApp app(programDir, console);
    CliRun r;
    r.nExit = app.Run(args);
    r.strOut = QString::fromLocal8Bit(out);
    r.strErr = QString::fromLocal8Bit(err);
    return r;
}

// A program folder, its series loaded as the commands load it, and a drive on COM7.
struct CCliTestRig {
    static constexpr int COM = 7;

    // Empty on success, else what went wrong.
    QString Start()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        if (!m_pDir->isValid() || !QDir(m_pDir->path()).mkpath(QStringLiteral("Inverter")))
            return QStringLiteral("no program folder");
        const QString workbook =
            QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("Inverter/KL850.dat"));
        if (!QFile::copy(workbook, Path(QStringLiteral("Inverter/KL850.dat"))))
            return QStringLiteral("no demo series at %1").arg(workbook);
        QString error;
        if (!m_series.Load(CProgramFolders(m_pDir->path()), QString(), &error))
            return error;
        if (!m_sim.Start(m_pDir->path(), COM))
            return m_sim.Error();
        CCliApp::CancelFlag() = false;
        return QString();
    }

    CliRun Run(const QStringList &args) const { return RunCli(m_pDir->path(), args); }
    QString Get(int addr) { return m_sim.Command(QStringLiteral("get %1").arg(addr)); }
    bool Set(int addr, int value) { return m_sim.Command(QStringLiteral("set %1 %2").arg(addr).arg(value)) == QLatin1String("ok"); }
    static QString Port() { return QStringLiteral("--port=COM%1").arg(COM); }
    QString Path(const QString &name) const { return m_pDir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_pDir;
    ServoSimProcess m_sim;
    CCliSeries m_series;
};
