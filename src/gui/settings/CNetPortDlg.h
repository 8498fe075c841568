#pragma once
#include <QDialog>

class QLineEdit;
class QSpinBox;

// "Add network port...": a serial device server or a Modbus TCP gateway kept under a COM
// number, so that every place that names ports (the Communication dialog, the bus scan,
// velquist-cli --port COMn) can use it. The address is checked and written beside the
// port map (Init/SerialComm/COM<n>.net); a number held by a serial device is refused, one
// held by a network port gets the new address.
class CNetPortDlg : public QDialog
{
    Q_OBJECT
public:
    // dataDir: where Init/SerialComm is. com: a network port to change, or 0 for a new one.
    CNetPortDlg(const QString &dataDir, int com = 0, QWidget *parent = nullptr);

    QLineEdit *AddressEdit() const { return m_pAddress; }
    QSpinBox *NumberBox() const { return m_pNumber; }
    // The number saved by OK.
    int SavedPort() const { return m_nSaved; }
    void OnOk();

private:
    QString m_strDataDir;
    QLineEdit *m_pAddress = nullptr;
    QSpinBox *m_pNumber = nullptr;
    int m_nSaved = 0;
};
