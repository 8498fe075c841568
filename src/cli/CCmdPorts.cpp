/*
 * Lists the COM numbers known to the port map for the data folder, one row per entry. A serial
 * port shows its device and, when different, its by-id name; a network port shows its address.
 * Plain output is a column table. For JSON and CSV, the port names and the device and by_id fields
 * are handed to the report.
 */
#include "cli/CCmdPorts.h"
#include "cli/CCliConsole.h"
#include "cli/CliText.h"
#include "core/line/CComPortMap.h"

QString CCmdPorts::HelpText()
{
    return QStringLiteral(
        "Usage: velquist-cli ports [--json | --csv]\n"
        "\n"
        "Lists every COM number the port map knows, as the window's serial settings list\n"
        "them, one line each: COM number, device, and where one exists its\n"
        "/dev/serial/by-id/ name (which stays the same whichever USB socket the adapter is\n"
        "in). /dev/ttyS<k> is COM(k+1), /dev/ttyUSB<k> COM(33+k), /dev/ttyACM<k> COM(65+k);\n"
        "a symbolic link Init/SerialComm/COM<n> beside the program gives any device the\n"
        "number n. A network port made in the window's Communication dialog (\"Add network\n"
        "port...\") shows its address instead of a device. Nothing is printed when there is\n"
        "no port.\n"
        "\n"
        "Output:\n"
        "  --json: one JSON document, {\"schema\": 1, \"command\": \"ports\", \"exit\", \"ports\":\n"
        "  [PORT]}; PORT: {\"port\" (COMn), \"device\", \"by_id\" (empty when none), \"status\"\n"
        "  (ok), \"error\" (empty)}.\n"
        "  --csv: the header port,device,by_id, then one line per port.\n"
        "\n"
        "Exit codes: 0 done, 2 wrong usage, 3 standard output could not be written.\n"
        "\n"
        "Example:\n"
        "  velquist-cli ports\n");
}

void CCmdPorts::AddOptions()
{
    m_args.AddOutputOptions();
}

int CCmdPorts::Execute()
{
    if (!m_args.Positional().isEmpty())
        return Usage(QStringLiteral("ports takes no arguments"));
    QList<QStringList> table;
    QStringList names;
    // The map is built from the data folder, where any COM<n> links are looked up.
    const QList<ComPortEntry> ports = CComPortMap(m_folders.DataDir()).Ports();
    for (const ComPortEntry &e : ports) {
        // A network port shows its address where a serial port shows its device.
        QStringList cells{QStringLiteral("COM%1").arg(e.nCom), e.strAddress.isEmpty() ? e.strDevice : e.strAddress};
        // The by-id name is added only when it exists and differs from the device, so a row has
        // two or three cells.
        if (!e.strById.isEmpty() && e.strById != e.strDevice)
            cells.append(e.strById);
        table.append(cells);
        names.append(cells[0]);
    }
    // The report's port names are the COMn texts. It has no drives, only one entry per port with
    // its fields.
    m_pReport = std::make_unique<CCliReport>(m_strName, QString(), QStringList{"port", "device", "by_id"});
    m_pReport->NoDrives();
    m_pReport->SetPorts(names);
    for (int i = 0; i < ports.size(); ++i) {
        // The report's device is always strDevice, even for a network port, whose plain row shows
        // the address instead.
        m_pReport->SetPortField(i, QStringLiteral("device"), ports[i].strDevice);
        // The index i matches table because each port added exactly one row. value(2) gives an
        // empty by_id when the row has only two cells.
        m_pReport->SetPortField(i, QStringLiteral("by_id"), table[i].value(2));
    }
    // With no port, plain output prints nothing at all, as the help text promises.
    if (!table.isEmpty() && Plain())
        Console().OutBlock(CliText::Columns(table));
    return EXIT_DONE;
}
