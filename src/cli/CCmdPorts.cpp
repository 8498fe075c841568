#include "cli/CCmdPorts.h"
#include "cli/CCliConsole.h"
#include "cli/CliText.h"
#include "core/line/CComPortMap.h"

QString CCmdPorts::HelpText()
{
    return QStringLiteral(
        "Usage: velquist-cli ports\n"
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
        "Exit codes: 0 done, 2 wrong usage.\n"
        "\n"
        "Example:\n"
        "  velquist-cli ports\n");
}

int CCmdPorts::Execute()
{
    if (!m_args.Positional().isEmpty())
        return Usage(QStringLiteral("ports takes no arguments"));
    QList<QStringList> table;
    for (const ComPortEntry &e : CComPortMap(m_folders.DataDir()).Ports()) {
        // A network port shows its address where a serial port shows its device.
        QStringList cells{QStringLiteral("COM%1").arg(e.nCom), e.strAddress.isEmpty() ? e.strDevice : e.strAddress};
        if (!e.strById.isEmpty() && e.strById != e.strDevice)
            cells.append(e.strById);
        table.append(cells);
    }
    if (!table.isEmpty())
        Console().OutBlock(CliText::Columns(table));
    return EXIT_DONE;
}
