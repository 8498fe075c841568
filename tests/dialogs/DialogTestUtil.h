#pragma once
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <functional>

// Runs act on the next modal dialog of type Dlg once its event loop is running, so a test
// can work a dialog that its caller shows with exec().
template <class Dlg>
void WhenModal(std::function<void(Dlg *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *dlg = qobject_cast<Dlg *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dlg);
        }
    });
    timer->start();
}

// Makes Init/SerialComm/COM<n> in a program folder point at an existing file.
inline bool LinkComPort(const QString &programDir, int com, const QString &target = QStringLiteral("/dev/null"))
{
    const QString folder = programDir + QStringLiteral("/Init/SerialComm");
    QDir().mkpath(folder);
    return QFile::link(target, folder + QStringLiteral("/COM%1").arg(com));
}

inline bool UnlinkComPort(const QString &programDir, int com)
{
    return QFile::remove(programDir + QStringLiteral("/Init/SerialComm/COM%1").arg(com));
}
