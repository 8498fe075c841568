#pragma once
#include "cli/CCliCommand.h"

// velquist-cli read: parameters of a drive, shown as the window's list shows them, or
// the whole set saved as the window saves it.
class CCmdRead : public CCliCommand
{
public:
    explicit CCmdRead(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("read")) {}
    static QString HelpText();
    static QStringList CsvColumns();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;

private:
    QStringList PlainLines(const QList<int> &rows, const QVector<qint32> &values, const QString &prefix) const;
};
