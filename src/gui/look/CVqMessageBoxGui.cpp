#include "gui/look/CVqMessageBoxGui.h"
#include "core/base/VqMessageBox.h"
#include "gui/look/CVqDialog.h"
#include <QMessageBox>
#include <QWidget>

void VqInstallGuiMessageHandler()
{
    VqSetMessageHandler([](const VqMessage &m) {
        QMessageBox box(qobject_cast<QWidget *>(m.owner));
        box.setWindowIcon(CVqDialog::ProgramIcon());
        box.setText(m.text);
        box.setWindowTitle(m.caption.isEmpty() ? QStringLiteral("Velquist") : m.caption);
        switch (m.icon) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        if (m.buttons == MB_YESNO) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? int(IDYES) : int(IDNO);
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return 1;
    });
}
