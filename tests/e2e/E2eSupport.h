#pragma once
// Helpers of the end-to-end tests: a program folder holding the demo series, a script for
// the modal dialogs the tool opens with exec(), the start-up load as a user runs it, and
// the parameter rows as the drive holds them.
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

class CTestCtlInit;
class ServoSimProcess;
struct CDefinitionTables;
class QDialog;
class QWidget;

// The series of programDir, loaded as the start-up dialog loads it, under the window's
// title; its m_bLoaded says whether it loaded.
std::unique_ptr<CDefinitionTables> LoadSeries(const QString &programDir);

// A temporary program folder with the demo series of the build tree in Inverter/.
// Empty on success, else what went wrong.
QString MakeProgramFolder(const QTemporaryDir &dir);

// Works the modal dialogs the tool opens: each expectation acts once on the next modal
// dialog, which must be of its type. A dialog nobody expects, or one still open after the
// limit, is rejected and named in m_Unexpected, so a wrong turn fails the test instead of
// hanging it. The action may wait (QTRY_*) while the dialog runs.
class CModalScript : public QObject
{
public:
    explicit CModalScript(int limitMs = 60000);

    template <class T> void Expect(std::function<void(T *)> act)
    {
        m_Steps.append([act](QWidget *w) {
            T *dlg = qobject_cast<T *>(w);
            if (!dlg)
                return false;
            act(dlg);
            return true;
        });
    }
    int Pending() const { return int(m_Steps.size()); }

    QStringList m_Seen;        // class of each modal dialog, in order
    QStringList m_Unexpected;  // class and caption of each dialog rejected by the script

private:
    void Poll();
    void Reject(QWidget *w, const QString &why);

    QList<std::function<bool(QWidget *)>> m_Steps;
    QPointer<QWidget> m_pCurrent;
    QElapsedTimer m_Since;
    QTimer m_timer;
    int m_nLimitMs;
    bool m_bBusy = false;
};

// Runs the start-up dialog modally, as the program does, and clicks Start once it is up
// (after calling beforeStart, when given); returns when the load has ended the dialog.
// ticks: the dialog's timer ticks from the click to the end; ms: the time taken. A
// dialog that does not end within a minute is rejected and fails the test.
void RunStartUp(CTestCtlInit &dlg, const std::function<void()> &beforeStart, int *ticks, qint64 *ms);

// A row the tool reads in a read-all: a register and a width of 16 or 32 bits.
bool HasRegister(const CDefinitionTables &defs, int row);
// A row the tool writes in a download: with a register, and neither "●" nor an empty mark.
bool IsDownloaded(const CDefinitionTables &defs, int row);
// Rows of the loaded series that pass the filter, in order.
QList<int> Rows(const CDefinitionTables &defs, bool (*filter)(const CDefinitionTables &, int));

// The raw value of a parameter row as the drive holds it: a 16-bit register 0..65535, a
// 32-bit pair (low word first) as a signed value. False when the simulator gives no number.
bool DriveValue(ServoSimProcess &sim, const CDefinitionTables &defs, int row, qint64 *value);
// Writes a raw value into the drive's registers of a row, as servo-sim's "set" does.
bool SetDriveValue(ServoSimProcess &sim, const CDefinitionTables &defs, int row, qint64 value);

// The table row of a parameter code ("P1.10"), -1 when the series has none.
int RowOfCode(const CDefinitionTables &defs, const QString &code);

// Notes every modal dialog that shows, by class, and answers the download question
// (which rows) with OK, as a user who takes the rows offered.
class DialogWatch : public QObject
{
public:
    DialogWatch();
    ~DialogWatch() override;
    QStringList m_Shown;
    std::function<void(QDialog *)> onShown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
