/*
 * Installs a handler that turns each VqMessage into a modal message box, parented to its owner
 * when that is a widget, with the icon mapped, a default caption and OK or Yes/No buttons. A box
 * with a dismiss condition polls it and closes itself. The handler returns IDYES or IDNO for a
 * question and 1 otherwise.
 */
#include "gui/look/CVqMessageBoxGui.h"
#include "core/base/VqMessageBox.h"
#include "gui/look/CVqDialog.h"
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace {
// How often a box that closes by itself looks whether it may.
constexpr int DISMISS_POLL_MS = 50;
}

void VqInstallGuiMessageHandler()
{
    VqSetMessageHandler([](const VqMessage &m) {
        // An owner that is not a widget casts to null and the box has no parent.
        QMessageBox box(qobject_cast<QWidget *>(m.owner));
        box.setWindowIcon(CVqDialog::ProgramIcon());
        box.setText(m.text);
        box.setInformativeText(m.detail);
        box.setWindowTitle(m.caption.isEmpty() ? QStringLiteral("Velquist") : m.caption);
        switch (m.icon) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        // The timer is declared after the box, so it is destroyed first and stops before the box
        // its slot refers to goes away.
        QTimer dismiss;
        if (m.dismissWhen) {
            QObject::connect(&dismiss, &QTimer::timeout, &box, [&box, &m] {
                // Closing by itself reports Ok: on a Yes/No box exec then returns something other
                // than Yes, so the answer is IDNO.
                if (m.dismissWhen())
                    box.done(QMessageBox::Ok);
            });
            dismiss.start(DISMISS_POLL_MS);
        }
        if (m.buttons == MB_YESNO) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? int(IDYES) : int(IDNO);
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        // Every button set other than Yes/No is shown as a single OK and returns 1.
        return 1;
    });
}
