// The options of velquist-cli: -h after every command, -V, -q, and the shell completion
// that is installed with the program, which must offer each command's options exactly.
#include "CliTestRig.h"
#include "cli/CCliApp.h"
#include "cli/CCliCommand.h"
#include "cli/CCliContext.h"
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class tst_CCliArgs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void helpAfterEveryCommand_data();
    void helpAfterEveryCommand();
    void version();
    void quietLeavesOnlyWhatWasAskedFor();
    void bashOffersEachCommandsOptions_data();
    void bashOffersEachCommandsOptions();
    void zshKnowsEachCommandsOptions_data();
    void zshKnowsEachCommandsOptions();

private:
    // Builds the command through CCliApp::MakeCommand and returns its option names with "--"
    // prefixed, sorted. This lets them be compared directly with the sorted completion output.
    static QStringList Options(const QString &command);
    QString Completion(const QString &name) const
    {
        // The completion scripts are read from the source tree named by VQ_SOURCE_DIR, not from an
        // installed copy.
        return QDir(qEnvironmentVariable("VQ_SOURCE_DIR")).filePath(QStringLiteral("packaging/completion/") + name);
    }

    CCliTestRig m_rig;
};

void tst_CCliArgs::initTestCase()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
    // Start returns an empty string on success, so any other text is its error and shows up in the
    // failed comparison.
    QCOMPARE(m_rig.Start(), QString());
}

QStringList tst_CCliArgs::Options(const QString &command)
{
    QByteArray out, err;
    CCliConsole console(&out, &err);
    // The console writes into local buffers. Only OptionNames is asked of the command.
    const CCliContext ctx{QString(), &console, &CCliApp::CancelFlag()};
    QStringList names;
    for (const QString &n : CCliApp::MakeCommand(command, ctx)->OptionNames())
        names.append(QStringLiteral("--") + n);
    names.sort();
    return names;
}

void tst_CCliArgs::helpAfterEveryCommand_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &c : CCliApp::Commands())
        QTest::newRow(qPrintable(c)) << c;
}

void tst_CCliArgs::helpAfterEveryCommand()
{
    QFETCH(QString, command);
    // Four spellings of help are tried: -h, --help, "help COMMAND", and -q ahead of -h. Each one
    // must exit 0, leave stderr empty and start with the command's usage line.
    for (const QStringList &args : {QStringList{command, QStringLiteral("-h")}, QStringList{command, QStringLiteral("--help")},
                                    QStringList{QStringLiteral("help"), command},
                                    QStringList{QStringLiteral("-q"), command, QStringLiteral("-h")}}) {
        const CliRun r = m_rig.Run(args);
        QCOMPARE(r.nExit, 0);
        QVERIFY(r.strErr.isEmpty());
        QVERIFY2(r.strOut.startsWith(QStringLiteral("Usage: velquist-cli %1").arg(command)), qPrintable(r.strOut));
        // Every option of the command is described, and the exit codes.
        for (const QString &option : Options(command)) {
            // The common options are skipped here; version() checks them in the top-level help.
            if (option != QLatin1String("--help") && option != QLatin1String("--quiet") && option != QLatin1String("--verbose"))
                QVERIFY2(r.strOut.contains(option), qPrintable(option));
        }
        QVERIFY(r.strOut.contains(QLatin1String("Exit codes: 0 done")));
    }
}

void tst_CCliArgs::version()
{
    // The expected text is built from the same VQ_VERSION macros and ends in a newline. Comparing
    // the whole output means nothing else may be printed.
    const QString expected = QStringLiteral("velquist-cli %1.%2.%3.%4\n")
                                 .arg(VQ_VERSION_MAJOR).arg(VQ_VERSION_MINOR).arg(VQ_VERSION_PATCH).arg(VQ_VERSION_TWEAK);
    for (const char *option : {"-V", "--version"}) {
        const CliRun r = m_rig.Run({QLatin1String(option)});
        QCOMPARE(r.nExit, 0);
        QCOMPARE(r.strOut, expected);
    }
    // The help names every command and the common options.
    const CliRun help = m_rig.Run({QStringLiteral("-h")});
    for (const QString &c : CCliApp::Commands())
        QVERIFY2(help.strOut.contains(QStringLiteral("\n  %1 ").arg(c)), qPrintable(c));
    for (const char *option : {"-V, --version", "-q, --quiet", "-v, --verbose"})
        QVERIFY2(help.strOut.contains(QLatin1String(option)), option);
}

// -q leaves failures and what was asked for in a format: no plain lines, no summaries.
void tst_CCliArgs::quietLeavesOnlyWhatWasAskedFor()
{
    const QString port = CCliTestRig::Port();
    const QString file = m_rig.Path(QStringLiteral("saved.txt"));
    // Each run is paired with whether stdout may hold anything. Only --json and --out=- send the
    // result to stdout. A --out naming a file leaves stdout empty.
    struct {
        QStringList args;
        bool out;
    } runs[] = {
        {{"-q", "read", port, "--id=1", "P1.10"}, false},
        {{"read", port, "--id=1", "P1.10", "--quiet"}, false},
        {{"-q", "write", port, "--id=1", "P1.10=5.0"}, false},
        {{"-q", "read", port, "--id=1", "--out", file}, false},
        {{"-q", "download", file, port, "--ids=1"}, false},
        {{"-q", "read", port, "--id=1", "P1.10", "--json"}, true},
        {{"-q", "read", port, "--id=1", "--out=-"}, true},
    };
    for (const auto &run : runs) {
        const CliRun r = m_rig.Run(run.args);
        QCOMPARE(r.nExit, 0);
        QVERIFY2(r.strErr.isEmpty(), qPrintable(r.strErr));
        // The check passes when stdout is non-empty for runs marked true, and empty for runs
        // marked false.
        QVERIFY2(r.strOut.isEmpty() != run.out, qPrintable(run.args.join(u' ')));
    }
    // Failures are still told.
    const CliRun r = m_rig.Run({QStringLiteral("-q"), QStringLiteral("write"), port, QStringLiteral("--id=1"),
                                QStringLiteral("P1.10=2000")});
    // The write of 2000 must still fail under -q, with exit code 4 and exactly one line on stderr.
    QCOMPARE(r.nExit, 4);
    QCOMPARE(r.ErrLines().size(), 1);
}

void tst_CCliArgs::bashOffersEachCommandsOptions_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &c : CCliApp::Commands())
        QTest::newRow(qPrintable(c)) << c;
    // The empty row stands for completing the first word, before any command is typed.
    QTest::newRow("no command yet") << QString();
}

// bash itself runs the completion: after "velquist-cli COMMAND --" it offers exactly the
// command's options; before a command, the commands.
void tst_CCliArgs::bashOffersEachCommandsOptions()
{
    QFETCH(QString, command);
    // With no command, the word being completed is an empty string ''. Otherwise it is "--" after
    // the command.
    const QString words = command.isEmpty() ? QStringLiteral("velquist-cli ''") : QStringLiteral("velquist-cli %1 --").arg(command);
    // The script sources the completion file passed as $0 and points COMP_CWORD at the last word.
    // It then calls _velquist_cli and prints each COMPREPLY entry on a line of its own.
    const QString script = QStringLiteral("source \"$0\"; COMP_WORDS=(%1); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                          "_velquist_cli; printf '%s\\n' \"${COMPREPLY[@]}\"")
                               .arg(words);
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, Completion(QStringLiteral("velquist-cli.bash"))});
    if (!bash.waitForStarted())
        QSKIP("no bash");
    QVERIFY(bash.waitForFinished(10000));
    // Any message on stderr, from sourcing the file or from running the function, fails the row.
    QCOMPARE(bash.readAllStandardError(), QByteArray());
    QStringList offered = QString::fromLocal8Bit(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    QStringList expected;
    if (command.isEmpty()) {
        // Before a command, bash must offer every command plus help and each common option in both
        // its short and long spelling.
        expected = CCliApp::Commands() + QStringList{"help", "-h", "--help", "-V", "--version", "-q", "--quiet", "-v", "--verbose"};
        expected.sort();
    } else {
        expected = Options(command);
    }
    QCOMPARE(offered, expected);
}

void tst_CCliArgs::zshKnowsEachCommandsOptions_data()
{
    // The zsh test reuses the bash rows, including the empty one for no command.
    bashOffersEachCommandsOptions_data();
}

// zsh's completion names every option of each command in that command's branch.
void tst_CCliArgs::zshKnowsEachCommandsOptions()
{
    QFETCH(QString, command);
    if (command.isEmpty()) {
        // With no command, the file must describe each command in the 'COMMAND[ form.
        QFile f(Completion(QStringLiteral("_velquist-cli")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (const QString &c : CCliApp::Commands())
            QVERIFY2(text.contains(QStringLiteral("'%1[").arg(c)), qPrintable(c));
        return;
    }
    QFile f(Completion(QStringLiteral("_velquist-cli")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The branch starts at the case label indented eight spaces and ends at the first ";;" after
    // it. A missing label gives -1, which fails the next check.
    const int start = int(text.indexOf(QStringLiteral("\n        %1)").arg(command)));
    QVERIFY(start > 0);
    QString branch = text.mid(start, text.indexOf(QStringLiteral(";;"), start) - start);
    // The arrays the branch takes.
    for (const char *array : {"common", "bus"}) {
        if (!branch.contains(QStringLiteral("$%1").arg(QLatin1String(array))))
            continue;
        // The array's lines, up to its closing parenthesis on a line of its own.
        const int from = int(text.indexOf(QStringLiteral("    %1=(\n").arg(QLatin1String(array))));
        QVERIFY(from > 0);
        branch += text.mid(from, text.indexOf(QStringLiteral("\n    )\n"), from) - from);
    }
    QStringList named;
    // An option is "--" and lowercase letters or dashes, followed by [, = or }. Duplicates are
    // dropped before the list is compared with the command's own options.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("(--[a-z-]+)[\\[=}]")).globalMatch(branch);
    while (it.hasNext())
        named.append(it.next().captured(1));
    named.removeDuplicates();
    named.sort();
    QCOMPARE(named, Options(command));
}

QTEST_GUILESS_MAIN(tst_CCliArgs)
#include "tst_CCliArgs.moc"
